// Resource identifiers of the library (used by the .rc file and the code).
#pragma once

#define IDI_GRID 3000
#define IDC_GRID 4301
#define IDC_GRID_COLUMN_BORDER 4302
#define IDC_GRID_ROW_BORDER 4303
#define IDC_GRID_COLUMN_MOVE 4304
#define IDB_DROP_ARROW 2002
#define IDB_DROP_ARROW_LARGE 2003
#define IDB_DROP_ARROW_DISABLED 2004
#define IDB_DROP_ARROW_DISABLED_LARGE 2005
#define IDS_DEFAULT_CAPTION_FIRST 1250
