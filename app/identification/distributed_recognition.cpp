#include "app/identification/distributed_recognition.h"

#include "app/core/lorix_app.h"

namespace lorix {

namespace {

// What the root says before each identification.
constexpr uint8_t kIdentify = 1;
constexpr uint8_t kEnd = 0;

void announce(ProcessGroup& group, uint8_t what) {
    Bytes message{what};
    group.broadcast(message);
}

}  // namespace

void searchDistributed(CLorixApp& app, ProcessGroup& group, DistributedDatabase& database,
                       const DistributedSearchOptions& options, std::string& error) {
    SearchHook hook;
    hook.identify = [&app, &group, &database, options, &error](const FingerprintFeatures& probe, uint8_t share,
                                                               SimilarityListSink* list, std::string& messageText) {
        announce(group, kIdentify);
        const DistributedIdentification run =
            identifyDistributed(group, probe, share, database, app.settings(), list, messageText, options);
        if (run.error.empty()) return;
        error = run.error;
        app.requestQuit();  // the run ends before its next item
    };
    hook.recordCount = [&database] { return database.layout.totalRecords; };
    app.setSearchHook(std::move(hook));
}

void endDistributedSearches(ProcessGroup& group) { announce(group, kEnd); }

void serveDistributedSearches(ProcessGroup& group, DistributedDatabase& database,
                              const DistributedSearchOptions& options) {
    const AppSettings ignored;  // the root's settings travel with its probe
    const FeaturesBuffer noProbe;
    for (;;) {
        Bytes message;
        group.broadcast(message);
        if (message.size() != 1 || message[0] != kIdentify) return;
        std::string noText;
        identifyDistributed(group, *noProbe, 0, database, ignored, nullptr, noText, options);
    }
}

}  // namespace lorix
