#include "lib/app_context.hpp"
#include "lib/run.hpp"

// Arguments are ignored: everything the program needs is compiled in.
int main(int, char**) { return xiuhe::main_with(&xiuhe::build_context); }
