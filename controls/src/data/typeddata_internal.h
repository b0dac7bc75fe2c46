// Helpers shared by the typed-data sources.
#pragma once

#include "data/typeddata.h"

namespace vellum {

bool IsLeapYear(int year);
int NumberTypeSize(int type);
bool IsNumberType(int type);
bool IsIntegerType(int type);
bool IsDateClass(int cls);

const TypedDataHost& Host();

// The process-wide scratch buffer of the formatting routines.
constexpr int kWorkSize = 128;
char* WorkBuffer();

} // namespace vellum
