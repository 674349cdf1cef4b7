// The fingerprint database: records and their byte layout, the database file, the in-memory
// database with its search order, and shards of it.
#pragma once

#include "lorix/parts/database_file.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/database_shard.h"
#include "lorix/parts/fingerprint_database.h"
#include "lorix/parts/record_serialization.h"
