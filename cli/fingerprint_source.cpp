#include "cli/fingerprint_source.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/engine_hooks.h"
#include "app/file_list.h"
#include "engine/engine.h"
#include "input/images/fingerprint_image.h"

namespace lorix::cli {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string readTemplate(const std::string& path, Fingerprint& out) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return "can not open the template " + path;
    RecordPtr record;
    const RecordReadResult r = readRecord(file.get(), record);
    switch (r.status) {
        case RecordReadStatus::Complete: break;
        case RecordReadStatus::EndOfFile: return "the template " + path + " holds no record";
        case RecordReadStatus::OutOfMemory: return "out of memory reading " + path;
        default: return "the template " + path + " is damaged or incomplete";
    }
    copyFeatures(record->features, *out.features);
    out.singular = record->singular;
    out.templateName = record->name;
    out.fromTemplate = true;
    return {};
}

std::string readImage(const std::string& path, int ratioPercent, Fingerprint& out, ExtractionTrace* trace) {
    if (out.image->loadFromFile(path) < 0) return "can not read the image " + path;
    const EngineHooks hooks = defaultEngineHooks();
    if (!hooks.extractFeatures || (trace && !hooks.extractTraced)) return "feature extraction is not part of this build";
    out.highQuality = (trace ? hooks.extractTraced(*out.image, ratioPercent, *out.features, out.singular, *trace)
                             : hooks.extractFeatures(*out.image, ratioPercent, *out.features, out.singular)) == 1;
    return {};
}

}  // namespace

Fingerprint::Fingerprint() : image(std::make_unique<FingerprintImage>()) {}
Fingerprint::~Fingerprint() = default;

bool isTemplateFile(const std::string& path) { return hasExtension3(path, "ndb"); }

std::string readFingerprint(const std::string& path, int ratioPercent, Fingerprint& out, ExtractionTrace* trace) {
    return isTemplateFile(path) ? readTemplate(path, out) : readImage(path, ratioPercent, out, trace);
}

AppSettings loadToolSettings(const std::string& configFile) {
    AppSettings settings;
    std::string directory = std::filesystem::current_path().string();
    if (!configFile.empty()) {
        const std::filesystem::path p = std::filesystem::absolute(configFile);
        directory = p.parent_path().string();
        settings.configFileName = p.filename().string();
    }
    loadSettings(settings, directory);  // the defaults when it fails
    applyEngineSettings(settings);
    return settings;
}

void addRatioOption(CLI::App& command, int& ratioPercent) {
    command.add_option("--ratio", ratioPercent, "image scaling ratio in percent (1..1000); default the settings'")
        ->option_text("N")
        ->check(CLI::Range(1, 1000));
}

void addToolConfigOption(CLI::App& command, std::string& configFile) {
    command.add_option("--config", configFile, "configuration file instead of lorix.cfg here")
        ->option_text("FILE")
        ->check(CLI::ExistingFile);
}

EngineSession::EngineSession() : ready_(engineInit() != nullptr) {}
EngineSession::~EngineSession() {
    if (ready_) engineShutdown();
}

}  // namespace lorix::cli
