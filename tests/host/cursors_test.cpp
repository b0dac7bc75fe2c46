/*
 * Tests the host's cursor switching, with this test executable standing in for the kernel as the
 * module whose resources are loaded. Each test starts from the arrow cursor.
 * set_operation_cursor(n) shows the cursor in slot n (1 the save cursor, 2 the wait cursor) and 0
 * restores the previous one. The collection calls hide the cursor, show the wait cursor for every
 * phase, and restore the previous one.
 */
#include "host/host.h"

#include <gtest/gtest.h>

namespace {

// This test program carries the kernel's resources, so it can stand in for
// kernel.exe when the cursors are loaded.
class Cursors : public ::testing::Test {
protected:
    void SetUp() override {
        host::startup.instance = GetModuleHandleA(nullptr);
        host::load_cursors();
        SetCursor(arrow);
    }
    void TearDown() override { host::startup.instance = nullptr; }
    // The arrow and wait cursors are shared system cursors, so these handles compare equal to the
    // ones the host code loads.
    HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    HCURSOR wait = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
    HCURSOR save = LoadCursorA(GetModuleHandleA(nullptr), "ICON_ISAVE");
};

TEST_F(Cursors, ResourcesArePresent) {
    EXPECT_NE(save, nullptr);
    EXPECT_NE(LoadCursorA(GetModuleHandleA(nullptr), "ICON_ILOAD"), nullptr);
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), "ICON_LISP"), nullptr);
}

TEST_F(Cursors, OperationCursorRemembersWhatWasShowing) {
    host::set_operation_cursor(1);
    EXPECT_EQ(GetCursor(), save);
    host::set_operation_cursor(0);
    EXPECT_EQ(GetCursor(), arrow);

    host::set_operation_cursor(2);
    EXPECT_EQ(GetCursor(), wait);
    host::set_operation_cursor(0);
    EXPECT_EQ(GetCursor(), arrow);

    host::set_operation_cursor(7); // no such slot: nothing changes
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(Cursors, CollectionHidesShowsPhasesAndRestores) {
    host::collection_cursor_hide();
    EXPECT_EQ(GetCursor(), nullptr);
    for (int phase = 0; phase < 4; ++phase) {
        // The cursor is cleared before each phase, so the check proves that the phase call itself
        // set the wait cursor.
        SetCursor(nullptr);
        host::collection_cursor_phase(phase);
        EXPECT_EQ(GetCursor(), wait) << phase;
    }
    host::collection_cursor_restore();
    EXPECT_EQ(GetCursor(), arrow);
}

} // namespace
