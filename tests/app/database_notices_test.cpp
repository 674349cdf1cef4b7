#include <gtest/gtest.h>

#include "app/core/database_notices.h"

namespace lorix {
namespace {

TEST(DatabaseNotices, OnlyTroubleIsTold) {
    EXPECT_EQ(databaseLoadNotice("a.ndb", {}), "");
    EXPECT_EQ(databaseAppendNotice("a.ndb", {}), "");

    DatabaseLoadReport torn;
    torn.recordsRead = 3;
    torn.tornBytes = 17;
    EXPECT_NE(databaseLoadNotice("a.ndb", torn).find("(17 bytes"), std::string::npos);
    DatabaseLoadReport damaged = torn;
    damaged.damaged = true;
    EXPECT_NE(databaseLoadNotice("a.ndb", damaged).find("damaged record after 3 good ones"), std::string::npos);

    AppendReport cut;
    cut.droppedTailBytes = 5;
    EXPECT_NE(databaseAppendNotice("a.ndb", cut).find("(5 bytes); it was removed"), std::string::npos);
    AppendReport refused;
    refused.damagedFile = true;
    EXPECT_NE(databaseAppendNotice("a.ndb", refused).find("was not stored"), std::string::npos);
}

}  // namespace
}  // namespace lorix
