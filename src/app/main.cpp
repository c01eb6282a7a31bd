/*
 * Starts the application by passing the process arguments to run_app.
 */
#include "shell/run_app.hpp"

int main(int argc, char** argv) { tessary::run_app(argc, argv); }
