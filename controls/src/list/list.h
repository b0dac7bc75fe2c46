// The list control's messages and the few entry points that the combo box
// and the drop-down list share with it.
#pragma once

#include "core/vellum.h"

constexpr UINT HLM_GETBKBRUSH = WM_USER + 100, HLM_SETBKBRUSH = WM_USER + 101;
constexpr UINT HLM_GETPICTURE = WM_USER + 102, HLM_SETPICTURE = WM_USER + 103;
constexpr UINT HLM_GETFOCUSBRUSH = WM_USER + 104, HLM_SETFOCUSBRUSH = WM_USER + 105;
constexpr UINT HLM_GETCOLOR = WM_USER + 106, HLM_SETCOLOR = WM_USER + 107;
constexpr UINT HLM_GETITEMCLASS = WM_USER + 108, HLM_GETDATALEN = WM_USER + 109;
constexpr UINT HLM_GETITEMTYPE = WM_USER + 110, HLM_GETDATALINK = WM_USER + 111;
constexpr UINT HLM_SETDATALINK = WM_USER + 112;
constexpr UINT HLM_GETCOUNT = WM_USER + 150, HLM_RESETCONTENT = WM_USER + 151;
constexpr UINT HLM_DELETEITEM = WM_USER + 160, HLM_SELECTITEM = WM_USER + 161;
constexpr UINT HLM_GETDATA = WM_USER + 162, HLM_GETCODE = WM_USER + 163;
constexpr UINT HLM_GETTEXT = WM_USER + 164, HLM_GETTEXTLEN = WM_USER + 165;
constexpr UINT HLM_SETCODE = WM_USER + 166, HLM_FINDSTRING = WM_USER + 168;
constexpr UINT HLM_SELECTSTRING = WM_USER + 169, HLM_ADDITEM = WM_USER + 175;
constexpr UINT HLM_INSERTITEM = WM_USER + 176, HLM_FINDDATA = WM_USER + 177;
constexpr UINT HLM_SELECTDATA = WM_USER + 178, HLM_GETCURDATA = WM_USER + 179;
constexpr UINT HLM_GETCODECLASS = WM_USER + 180, HLM_GETCODELINK = WM_USER + 181;
constexpr UINT HLM_SETCODELINK = WM_USER + 182, HLM_GETCODELEN = WM_USER + 183;
constexpr UINT HLM_GETCODETYPE = WM_USER + 184, HLM_FINDCODE = WM_USER + 185;
constexpr UINT HLM_SELECTCODE = WM_USER + 186, HLM_GETCURCODE = WM_USER + 187;
constexpr UINT HLM_RECALC = WM_USER + 200, HLM_GETCURSEL = WM_USER + 210;
constexpr UINT HLM_SETCURSEL = WM_USER + 211, HLM_GETSEL = WM_USER + 212;
constexpr UINT HLM_SELECTITEM2 = WM_USER + 213, HLM_GETSELCOUNT = WM_USER + 214;
constexpr UINT HLM_SELITEMRANGE = WM_USER + 215, HLM_GETSELITEMS = WM_USER + 216;
constexpr UINT HLM_SETCOLUMNWIDTH = WM_USER + 220, HLM_GETWIDTH = WM_USER + 221;
constexpr UINT HLM_GETITEMRECT = WM_USER + 222, HLM_GETTOPINDEX = WM_USER + 230;
constexpr UINT HLM_SETTOPINDEX = WM_USER + 231, HLM_SCROLL = WM_USER + 233;
constexpr UINT HLM_SETTABSTOPS = WM_USER + 234, HLM_SETREDRAW = WM_USER + 237;
constexpr UINT HLM_GETFLAGS = WM_USER + 241, HLM_SETFLAGS = WM_USER + 242;
constexpr UINT HLM_FILLSAMPLE = WM_USER + 243, HLM_GETLISTSTYLE = WM_USER + 244;
// The size in bytes of the host buffer behind the data link (wParam 0) or the
// code link (wParam 1); string values are cut to fit it.  Until it is set a
// string link receives at most 127 characters and the terminator.
constexpr UINT HLM_SETLINKSIZE = WM_USER + 245;
// Makes a list show the items of another list window (wParam) instead of its
// own: the one-line field of a combo box shares the drop-down's items.
constexpr UINT HLM_SHAREITEMS = WM_USER + 246;

// List style bits.
constexpr DWORD HLS_DROPDOWN = 0x0001, HLS_SORTDATA = 0x0002, HLS_SORTCODE = 0x0004,
                HLS_MULTIPLE = 0x0008, HLS_BORDER3D = 0x0010, HLS_FOCUSBRUSH = 0x0020,
                HLS_OWNERDRAW = 0x0040, HLS_TABS = 0x0080, HLS_NOINTEGRAL = 0x0100,
                HLS_MULTICOLUMN = 0x0200, HLS_EXTENDED = 0x0800, HLS_ALLKEYS = 0x1000,
                HLS_NOSCROLL = 0x4000;

// Notifications.
constexpr int HLN_SELCHANGE = 1, HLN_DBLCLK = 2, HLN_SETFOCUS = 4, HLN_KILLFOCUS = 5;

// The longest item text that is drawn or handed out as text.
constexpr int kListTextMax = 127;

namespace vellum {
// The list message handler with an extra step for the drop-down class.
LRESULT ListMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int* useDefault,
                    void* instance);
// The window that a click on a drop-down list focuses instead of the list;
// null for other lists.
HWND DropFocusTarget(HWND window);
} // namespace vellum
