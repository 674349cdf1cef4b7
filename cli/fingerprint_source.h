// What extract and match read: an image, whose features are extracted at a ratio, or a template
// (a database file of the record layout; its first record). Also the settings these one-shot
// subcommands take from lorix.cfg or --config.
#pragma once

#include <memory>
#include <string>

#include "app/settings.h"
#include "engine/core/features.h"

namespace CLI {
class App;
}

namespace lorix {
class ExtractionTrace;
class FingerprintImage;
}

namespace lorix::cli {

struct Fingerprint {
    Fingerprint();
    ~Fingerprint();
    FeaturesBuffer features;
    SingularPoints singular;
    bool fromTemplate = false;
    bool highQuality = false;               // images only
    std::unique_ptr<FingerprintImage> image; // images only: enhanced by the extraction
    std::string templateName;               // templates only: the record's name
};

// A template file: its last three characters are "ndb" in any letter case.
bool isTemplateFile(const std::string& path);

// Reads path into out; an empty string when it worked, otherwise what went wrong. An image's
// extraction reports its stages to trace when one is given.
std::string readFingerprint(const std::string& path, int ratioPercent, Fingerprint& out,
                            ExtractionTrace* trace = nullptr);

// The settings of lorix.cfg in the current directory, or of configFile when it is given; the
// defaults when the file is missing or bad. Hands the performance levels to the engine.
AppSettings loadToolSettings(const std::string& configFile);

// Declares --ratio N, the image scaling ratio in percent (1..1000); 0 stays for the settings'.
void addRatioOption(CLI::App& command, int& ratioPercent);

// Declares --config FILE for loadToolSettings; a named file must exist.
void addToolConfigOption(CLI::App& command, std::string& configFile);

// The engine's start-up and shut-down around a subcommand.
class EngineSession {
public:
    EngineSession();
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

}  // namespace lorix::cli
