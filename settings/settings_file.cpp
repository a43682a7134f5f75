#include "settings/settings_file.h"

namespace nocturo {

struct SettingsFile::Line {};

std::string settingsPathFor(const std::string& executablePath) { return executablePath + ".ini"; }
SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}
SettingsFile::~SettingsFile() = default;
SettingsFile::SettingsFile(SettingsFile&&) noexcept = default;
SettingsFile& SettingsFile::operator=(SettingsFile&&) noexcept = default;
std::string SettingsFile::readString(const std::string&, const std::string&, const std::string& d) const { return d; }
void SettingsFile::writeString(const std::string&, const std::string&, const std::string&) {}

} // namespace nocturo
