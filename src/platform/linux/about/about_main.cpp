/*
 * Hands the arguments to run_about_app and returns its exit status.
 */
#include "platform/linux/about/about_app.h"

int main(int argc, char** argv) { return trellin::about::run_about_app(argc, argv); }
