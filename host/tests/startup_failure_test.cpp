// How the real executable ends when start-up fails.
#include <gtest/gtest.h>

#include "x11_session.hpp"

namespace {

using namespace std::chrono_literals;
using testing_x11::run_program;

TEST(StartupFailure, ContextWorkerFailureEndsWith101) {
    const auto r = run_program(FAILING_CONTEXT_HOST, {}, {}, 30s);
    ASSERT_TRUE(r.status.exited) << r.err;
    EXPECT_EQ(r.status.code, 101);
    // The worker's own report, naming the worker thread and where it failed...
    EXPECT_NE(r.err.find("thread 'generate-app-context' panicked at host/tests/failing_context_host.cpp:"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("context builder failed on purpose\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("note: for a backtrace"), std::string::npos) << r.err;
    // ...then the main thread's one line, and no report of the main thread.
    EXPECT_NE(r.err.find("error: the generated application context failed during creation\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("thread 'main'"), std::string::npos) << r.err;
}

TEST(StartupFailure, NoDisplayMeansTheShellCannotBuildTheApplication) {
    const auto r = run_program(XIUHE_EXE, {}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, 30s);
    ASSERT_TRUE(r.status.exited) << r.err;
    EXPECT_EQ(r.status.code, 101);
    EXPECT_NE(r.err.find("thread 'main' panicked at host/src/lib/run.cpp:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nerror while running Xiuhe AI: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("note: for a backtrace"), std::string::npos) << r.err;
}

}  // namespace
