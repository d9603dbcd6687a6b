#pragma once
// The About window: a GtkApplication (on the bus as the application's id with
// ".About") whose one window shows the compiled-in page. A second start activates the running
// instance, which presents its window again; hiding the window ends the
// program.
namespace trellin::about {

int run_about_app(int argc, char** argv);

}  // namespace trellin::about
