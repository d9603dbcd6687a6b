#include "app/run.h"

int main() { return trellin::app::run(); }
