// Writes the template fuzzers' seed corpora: small valid records with and without Lorix data,
// with several views, and xyt texts. make_template_seeds DIR makes DIR/iso_template,
// DIR/ansi_template and DIR/xyt_template.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lorix/parts/ansi_template.h"
#include "lorix/parts/iso_template.h"
#include "lorix/parts/template_mapping.h"
#include "lorix/parts/xyt_template.h"

namespace {

int counter = 0;

void save(const std::filesystem::path& dir, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / ("seed" + std::to_string(++counter)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void fill(lorix::FeaturesBuffer& f, lorix::SingularPoints& s, int count) {
    f->minutiaCount = count;
    for (int i = 0; i < count; ++i) {
        f->minutiaX[i] = 20 + 7 * i;
        f->minutiaY[i] = 30 + 11 * i % 200;
        f->minutiaDirection[i] = 37 * i % 360;
        f->minutiaCurvature[i] = 13 * i % 256;
    }
    f->blockMapSize = 4;
    for (int i = 0; i < lorix::kBlockMapBytes; ++i) f->blockMap[i] = static_cast<uint8_t>(i % 5 == 0 ? 255 : i % 120);
    s.unsaturatedShare = 99;
    s.singularCount = 1;
    s.singularX[0] = 100, s.singularY[0] = 90, s.singularDirection[0] = 45, s.singularType[0] = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path root = argv[1];
    lorix::FeaturesBuffer f;
    lorix::SingularPoints s;
    for (int count : {0, 3, 12}) {
        fill(f, s, count);
        for (bool lorixData : {true, false}) {
            lorix::TemplateSource source;
            source.lorixData = lorixData;
            source.verdict = 1;
            source.meanUnreliability = 70;
            lorix::MinutiaeTemplate t;
            std::vector<uint8_t> bytes;
            lorix::makeTemplate(lorix::TemplateFormat::Iso19794, *f, s, source, t);
            if (count == 12) t.views.push_back({});  // a second, empty view
            lorix::encodeIsoTemplate(t, bytes);
            save(root / "iso_template", bytes);
            lorix::makeTemplate(lorix::TemplateFormat::Ansi378, *f, s, source, t);
            lorix::encodeAnsiTemplate(t, bytes);
            save(root / "ansi_template", bytes);
        }
        lorix::MinutiaeTemplate t;
        lorix::makeTemplate(lorix::TemplateFormat::Xyt, *f, s, {}, t);
        std::string text;
        lorix::encodeXytTemplate(t, text);
        save(root / "xyt_template", std::vector<uint8_t>(text.begin(), text.end()));
    }
    return 0;
}
