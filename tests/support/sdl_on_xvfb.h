// A private X server that SDL's video takes for the rest of a test
// program: made by a suite's set-up (before SDL's video starts), and SDL's
// video stopped again when it goes. Where Xvfb cannot start, Unusable()
// says why, for the test to skip with.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/xvfb_server.h"

class SdlOnXvfb {
public:
    SdlOnXvfb(int width, int height, int depth = 24) : server_(width, height, depth)
    {
        if (server_.Display().empty())
            return;
        setenv("DISPLAY", server_.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    ~SdlOnXvfb() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
    SdlOnXvfb(const SdlOnXvfb &) = delete;
    SdlOnXvfb &operator=(const SdlOnXvfb &) = delete;

    // Empty when the server runs.
    std::string Unusable() const
    {
        return server_.Display().empty() ? "no X server for this test: " + server_.Why() : std::string();
    }

private:
    XvfbServer server_;
};

// A test fixture over `Base` whose suite runs on its own X server of
// width x height (at `depth` bits); each test skips where that server could not start and
// fails where SDL did not take it.
template <class Base, int width, int height, int depth = 24>
class OnXvfb : public Base {
protected:
    static void SetUpTestSuite() { x_ = new SdlOnXvfb(width, height, depth); }
    static void TearDownTestSuite()
    {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override
    {
        if (!x_->Unusable().empty())
            GTEST_SKIP() << x_->Unusable();
        ASSERT_TRUE(RealDisplay()) << "SDL did not take the X server";
    }
    // Whether the layer runs on the server: given by the test, which
    // knows the layer.
    virtual bool RealDisplay() = 0;

private:
    static inline SdlOnXvfb *x_ = nullptr;
};
