// The fingerprint database: records and their byte layout, the database file, the in-memory
// database with its search order, and shards of it.
#pragma once

#include "lorix/database_file.h"
#include "lorix/database_record.h"
#include "lorix/database_shard.h"
#include "lorix/fingerprint_database.h"
#include "lorix/record_serialization.h"
