// Whether the layers the application core stands on (images, database, stopwatch, settings,
// UTC time) are part of this build yet. Transitional: goes once they are all in.
#pragma once

#if __has_include("input/fingerprint_image.h") && __has_include("input/image_writer.h") && \
    __has_include("app/settings.h") && __has_include("app/utc_time.h") && \
    __has_include("engine/fingerprint_database.h") && __has_include("engine/stopwatch.h") && \
    __has_include("engine/database_file.h")
#define LORIX_APP_CORE_READY 1
#else
#define LORIX_APP_CORE_READY 0
#endif
