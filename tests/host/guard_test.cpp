#include "host/host.h"

#include <gtest/gtest.h>
#include <intrin.h>

namespace {

constexpr DWORD kTestException = 0xE0425A01;
int filter_calls;
DWORD filter_code;

LONG watching_filter(EXCEPTION_POINTERS* info) {
    ++filter_calls;
    filter_code = info->ExceptionRecord->ExceptionCode;
    return host::post_mortem_filter(info);
}

// An outer handler standing in for the system's: it resumes the raiser.
extern "C" EXCEPTION_DISPOSITION __cdecl resume_handler(EXCEPTION_RECORD* record, void*, CONTEXT*,
                                                        void*) {
    if (record->ExceptionCode == kTestException &&
        !(record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)))
        return ExceptionContinueExecution;
    return ExceptionContinueSearch;
}

int raises() {
    RaiseException(kTestException, 0, 0, nullptr);
    return 11;
}

int guarded_raise() { return host::run_guarded(raises); }

// The guard consults its filter and passes the exception on to the next
// handler outward; afterwards its record is gone from the chain.
TEST(Guard, FilterSeesTheExceptionAndPassesItOn) {
    host::guard_filter = watching_filter;
    filter_calls = 0;
    unsigned long chain_before = __readfsdword(0);
    int result = host_run_with_seh(guarded_raise, reinterpret_cast<const void*>(&resume_handler));
    EXPECT_EQ(result, 11) << "the outer handler resumed the raiser";
    EXPECT_EQ(filter_calls, 1);
    EXPECT_EQ(filter_code, kTestException);
    EXPECT_EQ(__readfsdword(0), chain_before);
    host::guard_filter = host::post_mortem_filter;
}

TEST(Guard, ReturnsTheRoutinesResult) {
    unsigned long chain_before = __readfsdword(0);
    EXPECT_EQ(host::run_guarded([]() { return 1234; }), 1234);
    EXPECT_EQ(__readfsdword(0), chain_before);
}

} // namespace
