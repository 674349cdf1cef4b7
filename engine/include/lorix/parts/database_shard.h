// One process's share of a database file, for a search spread over several processes.
//
// The records are dealt out like cards in the database's sorted order: the record at sorted
// position g goes to shard g % shardCount. Every shard is then a sorted subsequence of the whole
// database, and the records near the probe's share (the first ones searched) are spread evenly
// over the shards. Every shard also knows how many records of each share the whole file holds,
// which is all it needs to place its own records in the search order of the whole database.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "lorix/parts/fingerprint_database.h"

namespace lorix {

struct ShardLayout {
    int32_t shard = 0;
    int32_t shardCount = 1;
    int32_t totalRecords = 0;                   // records of the whole file
    std::array<int32_t, 256> shareCounts = {};  // records of the whole file per unsaturatedShare
    DatabaseLoadReport fileReport;              // what the whole file ended with
};

// Loads into database (which must be empty) the records of the file at path that fall to shard
// of shardCount, sorted, and fills layout. The file is read twice: once for the shares, once for
// the records. 0, or E_FAIL exactly where loadDatabase fails on the same file (it cannot be
// opened, it is damaged or torn where the format does not allow it, memory runs out) or when
// shard is not one of 0..shardCount-1.
int32_t loadDatabaseShard(const std::string& path, int32_t shard, int32_t shardCount, FingerprintDatabase& database,
                          ShardLayout& layout);

// The sorted position in the whole database of a shard's record.
inline int64_t wholeDatabaseIndex(const ShardLayout& layout, int32_t shardIndex) {
    return layout.shard + int64_t{layout.shardCount} * shardIndex;
}

// Walks one shard's records in the search order of the whole database (the order of
// FingerprintDatabase::startSearch and nextSearchIndex on the whole file), giving each record's
// index in the shard and its position in that order (0 for the first record searched).
class ShardSearchOrder {
public:
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

    ShardSearchOrder(const ShardLayout& layout, uint8_t probeShare);

    // The search position of the next record, kNone when the shard has none left.
    int64_t nextPosition() const;
    // Takes the next record; false when none is left.
    bool next(int32_t& shardIndex, int64_t& position);

private:
    // Position in the whole search order of the record at sorted index g.
    int64_t positionOf(int64_t g) const;

    int64_t step_ = 1;  // shard count
    int64_t total_ = 0;
    int64_t start_ = 0;   // sorted index searched first
    int64_t below_ = -1;  // this shard's next record below start_, going down (-1: none)
    int64_t above_ = 0;   // this shard's next record from start_ up (total_: none)
    int32_t shard_ = 0;
};

// The sorted index that the search of the whole database starts at, from its share counts
// (-1 for an empty database).
int64_t searchStartIndex(const std::array<int32_t, 256>& shareCounts, uint8_t probeShare);

}  // namespace lorix
