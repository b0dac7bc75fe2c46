/*
 * Checks the host's window helpers: the arithmetic of centre_position, centre_window on a real
 * popup window, and filtered_get_message with a filter set through host::hooks. The MessageFilter
 * fixture empties the thread's queue before each test and resets host::hooks after it, so the
 * messages a test posts are the only ones read and no filter carries over into later tests.
 */
#include "host/host.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Each case expects (W - w) / 2 and (H - h) / 2 under C++ integer division: (1024 - 401) / 2 is
// 311.5 and gives 311, and (800 - 1001) / 2 is -100.5 and gives -100, not -101.
TEST(Centre, PositionTruncatesTowardZero) {
    struct Case {
        int W, H, w, h, x, y;
    } cases[] = {
        {1024, 768, 400, 300, 312, 234},
        {1024, 768, 401, 301, 311, 233},
        {1024, 768, 1024, 768, 0, 0},
        {800, 600, 1001, 701, -100, -50}, // -100.5 and -50.5 become -100 and -50
        {800, 600, 1000, 700, -100, -50},
    };
    for (const Case& c : cases) {
        POINT p = host::centre_position(c.W, c.H, c.w, c.h);
        EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
    }
}

TEST(Centre, MovesARealWindowKeepingItsSize) {
    HWND w = CreateWindowExA(0, "STATIC", "centre me", WS_POPUP, 5, 7, 301, 203, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    host::centre_window(w);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 301);
    EXPECT_EQ(r.bottom - r.top, 203);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 301) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 203) / 2);
    DestroyWindow(w);
}

std::vector<UINT> filtered;
// Records every message it is handed in `filtered` and returns nonzero for WM_TIMER only, which
// the tests treat as consuming that message.
int __stdcall consume_timers(MSG* msg) {
    filtered.push_back(msg->message);
    return msg->message == WM_TIMER;
}

class MessageFilter : public ::testing::Test {
protected:
    void SetUp() override {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // the thread gets a queue
        // Drops whatever is already queued, so a test sees only the messages it posts itself.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        filtered.clear();
    }
    void TearDown() override { host::hooks = host::Hooks{}; }
    void post(UINT message) { PostThreadMessageA(GetCurrentThreadId(), message, 0, 0); }
};

TEST_F(MessageFilter, ConsumedMessagesNeverReachTheLoop) {
    host::hooks.message_filter = reinterpret_cast<const void*>(&consume_timers);
    host::hooks.has_filter = true;
    post(WM_TIMER);
    post(WM_TIMER);
    post(WM_USER + 1);
    MSG m;
    EXPECT_EQ(host::filtered_get_message(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    EXPECT_EQ(filtered, (std::vector<UINT>{WM_TIMER, WM_TIMER, WM_USER + 1}));

    // WM_QUIT ends the loop without passing through the filter.
    PostQuitMessage(3);
    EXPECT_EQ(host::filtered_get_message(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(filtered.size(), 3u);
}

TEST_F(MessageFilter, WithoutFilterEveryMessageComesThrough) {
    host::hooks.message_filter = reinterpret_cast<const void*>(&consume_timers);
    host::hooks.has_filter = false; // the flag decides
    post(WM_TIMER);
    MSG m;
    EXPECT_EQ(host::filtered_get_message(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, UINT(WM_TIMER));
    EXPECT_TRUE(filtered.empty());
}

} // namespace
