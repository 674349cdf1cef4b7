#include "app/identification/process_group.h"

namespace lorix {

std::string firstFailure(ProcessGroup& group, const std::string& error) {
    Bytes mine;
    packText(mine, error);
    const std::vector<Bytes> all = group.allGather(mine);
    for (size_t rank = 0; rank < all.size(); ++rank) {
        std::string text;
        ByteReader reader(all[rank]);
        if (!reader.text(text)) return "process " + std::to_string(rank) + " sent an unreadable message";
        if (text.empty()) continue;
        return group.size() > 1 ? "process " + std::to_string(rank) + ": " + text : text;
    }
    return {};
}

}  // namespace lorix
