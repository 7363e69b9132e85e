#pragma once

namespace kesta {

// A local date and time, as the clock gives it and the export stamps it.
struct LocalTime {
    int weekday = 0;  // 0 Sunday .. 6 Saturday
    int month = 0;    // 0 January .. 11 December
    int day = 1;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int year = 1970;
};

}  // namespace kesta
