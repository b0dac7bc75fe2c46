// Typed values: the storage layouts of dates, times, numbers, booleans,
// characters, strings and masked text, and their text forms through
// pictures.  Everything here is pure computation on memory; the only contact
// with windows (the validation notification of ParseData) goes through the
// host hooks so that this code also builds and is fuzzed natively.
#pragma once

#include <cstdint>

#include "base/vapi.h"

#pragma pack(push, 1)
struct DateTimeRec {
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t reserved;
    uint16_t milliseconds;
};
#pragma pack(pop)
static_assert(sizeof(DateTimeRec) == 10, "DateTimeRec is exchanged as 10 bytes");

// Returns non-zero when the value just read is not acceptable.
typedef int(VAPI* TypedValidator)(void* window, int controlId, void* value);
// Orders two values of one type: -1, 0 or 1.
typedef int(VAPI* TypedComparator)(const void* a, const void* b);

namespace vellum {

// What the typed-data code needs from the window side.  All hooks may be
// null (native builds): then no notification is sent and no focus moves.
struct TypedDataHost {
    int (*controlId)(void* window) = nullptr;
    // Sends the invalid-value notification; returns non-zero when the
    // receiver cancelled it.  Does nothing for windows of other libraries.
    int (*notifyInvalid)(void* window) = nullptr;
    void (*giveFocus)(void* window) = nullptr;
};
void SetTypedDataHost(const TypedDataHost& host);

// Julian day numbers (Gregorian from 1582-10-15).
int64_t JulianDay(int year, int month, int day);
void CalendarDate(int64_t julian, int& year, int& month, int& day);

} // namespace vellum

VEXPORT const char* VAPI GetDataTypes(const char* text, char* classOut, char* typeOut,
                                      char* class2Out, char* type2Out);
VEXPORT int VAPI ValidClass(int cls);
VEXPORT int VAPI ValidType(int cls, int type);
VEXPORT int VAPI GetDataSize(int cls, int type);
VEXPORT int VAPI FormatData(const void* value, int cls, int type, const char* picture, char* buffer,
                            int size, int* negativeOut, int editForm);
VEXPORT int VAPI ParseData(void* window, void* valueOut, int cls, int type, const char* picture,
                           const char* text, TypedValidator validator);
VEXPORT int VAPI DateTimeToData(const DateTimeRec* record, void* valueOut, int type);
VEXPORT int VAPI DataToDateTime(DateTimeRec* record, const void* value, int type);
VEXPORT double VAPI NumToDouble(const void* value, int type);
VEXPORT int VAPI DoubleToNum(void* valueOut, int type, double x);
VEXPORT int VAPI StringToColor(const char* text, uint32_t* colourOut);
VEXPORT int VAPI SplitColourGroups(char* text, uint32_t* positiveColourOut,
                                   uint32_t* negativeColourOut);
VEXPORT TypedComparator VAPI GetTypeComparator(int cls, int type);
VEXPORT int VAPI CopyTypedValue(void* destination, const void* source, int cls, int type, int size);
VEXPORT int VAPI TypedValuesDiffer(const void* a, const void* b, int cls, int type);
// Writes the picture used while editing and parsing; out holds 128 bytes.
VEXPORT int VAPI BuildEditPicture(const char* picture, int wantDate, int wantTime, char* out);
