// Pictures named in captions: loaded once, shared through a cache with
// reference counts, drawn at a point.
#pragma once

#include "core/vellum.h"

enum PictureKind : WORD { PK_NONE = 0, PK_BITMAP = 1, PK_ICON = 2, PK_DIB = 3 };

struct PictureRecord {
    WORD kind;
    HANDLE image;
    HPALETTE palette;
};

// Fills the record and returns 1, or leaves it empty and returns 0.
VEXPORT int VAPI VellumLoadPicture(HINSTANCE instance, const char* name, PictureRecord* picture);
// Drops one reference; returns 1 when the images were deleted.
VEXPORT int VAPI VellumReleasePicture(PictureRecord* picture, BOOL force);
VEXPORT int VAPI VellumPictureSize(const PictureRecord* picture, SIZE* size);
VEXPORT int VAPI VellumDrawPicture(HDC dc, const PictureRecord* picture, int x, int y,
                                   COLORREF transparent);
