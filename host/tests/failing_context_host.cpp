// The real start-up with a context builder that fails on the context worker.
#include "lib/run.hpp"

namespace {
shell::Result<shell::Context> fail(xiuhe::AssetTable) { return shell::fail("context builder failed on purpose"); }
}  // namespace

int main() { return xiuhe::main_with(&fail); }
