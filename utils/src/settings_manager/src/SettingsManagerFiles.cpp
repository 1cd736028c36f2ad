// Loading, saving, merging and overwriting of SettingsManager.
#include "settings_manager/SettingsManager.h"

#include "SettingsFileIo.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <deque>
#include <fstream>
#include <istream>
#include <ostream>
#include <utility>

namespace korvanta {

namespace pt = boost::property_tree;
using settings_detail::parseJson;
using settings_detail::parseXml;

namespace {

pt::ptree::path_type dotted(const std::string& path)
{
    return pt::ptree::path_type(path, '.');
}

std::string joinKey(const std::string& prefix, const std::string& key)
{
    return prefix.empty() ? key : prefix + SettingsManager::SEPARATOR + key;
}

} // namespace

void SettingsManager::replaceTree(ptree&& newTree)
{
    tree.swap(newTree);
    pathResetToRoot();
}

// --- loading -----------------------------------------------------------------

bool SettingsManager::loadXML(const std::string& fileName)
{
    lastError.clear();
    getLogger().debug("LoadXML " + fileName);
    try {
        std::string text;
        if (!settings_detail::readFile(fileName, text)) {
            throw pt::xml_parser_error("cannot open file", fileName, 0);
        }
        ptree loaded;
        parseXml(text, loaded, fileName);
        replaceTree(std::move(loaded));
    } catch (const pt::file_parser_error& e) {
        getLogger().error("Load XML file " + e.filename() + " failed");
        getLogger().error(e.what());
        lastError = e.what();
        return false;
    } catch (const std::exception& e) {
        lastError = e.what();
        getLogger().error(std::string("Load XML file failed due to ") + e.what());
        return false;
    } catch (...) {
        getLogger().error("Load XML file failed due to unknown exception");
        return false;
    }
    getLogger().debug("XML loaded");
    return true;
}

bool SettingsManager::loadXML(const std::wstring& fileName)
{
    lastError.clear();
    const std::string narrowName = settings_detail::toUtf8(fileName);
    getLogger().debug("LoadXML " + narrowName);
    try {
        // Opened by path but parsed without a file name, so the messages
        // name no file and an unopenable file is a read error.
        std::ifstream in(narrowName, std::ios::binary);
        if (!in.good()) {
            throw pt::xml_parser_error("read error", std::string(), 0);
        }
        const std::string text = settings_detail::readStream(in);
        ptree loaded;
        parseXml(text, loaded, std::string());
        replaceTree(std::move(loaded));
    } catch (const pt::file_parser_error& e) {
        getLogger().error("Load XML file " + e.filename() + " failed");
        getLogger().error(e.what());
        lastError = e.what();
        return false;
    } catch (const std::exception& e) {
        lastError = e.what();
        getLogger().error(std::string("Load XML settings file failed due to ") + e.what());
        return false;
    } catch (...) {
        getLogger().error("Load XML settings file failed due to unknown exception");
        return false;
    }
    getLogger().debug("XML loaded");
    return true;
}

bool SettingsManager::loadJSON(const std::string& fileName)
{
    lastError.clear();
    getLogger().debug("LoadJSON " + fileName);
    try {
        std::string text;
        if (!settings_detail::readFile(fileName, text)) {
            throw pt::json_parser_error("cannot open file", fileName, 0);
        }
        ptree loaded;
        parseJson(text, loaded, fileName);
        replaceTree(std::move(loaded));
    } catch (const pt::file_parser_error& e) {
        getLogger().error("Load json file " + e.filename() + " failed");
        getLogger().error(e.what());
        lastError = e.what();
        return false;
    }
    getLogger().debug("JSON loaded");
    return true;
}

bool SettingsManager::loadStream(std::istream& in, const std::string& format)
{
    lastError.clear();
    getLogger().debug("LoadStream");
    try {
        ptree loaded;
        if (format == JSON) {
            parseJson(settings_detail::readStream(in), loaded, std::string());
        } else {
            if (!in.good()) {
                throw pt::xml_parser_error("read error", std::string(), 0);
            }
            parseXml(settings_detail::readStream(in), loaded, std::string());
        }
        replaceTree(std::move(loaded));
    } catch (const pt::file_parser_error& e) {
        getLogger().error("Load stream " + e.filename() + "failed");
        getLogger().error(e.what());
        lastError = e.what();
        return false;
    }
    getLogger().debug(format + " loaded");
    return true;
}

// --- saving ------------------------------------------------------------------

bool SettingsManager::saveXML(const std::string& fileName)
{
    lastError.clear();
    getLogger().debug("SaveXML: " + fileName);
    try {
        std::ofstream out(fileName);
        if (!out) {
            throw pt::xml_parser_error("cannot open file", fileName, 0);
        }
        settings_detail::writeXml(out, tree, fileName);
    } catch (const pt::file_parser_error& e) {
        getLogger().error("Save XML file " + e.filename() + "failed");
        getLogger().error(e.what());
        lastError = e.what();
        return false;
    } catch (const std::exception& e) {
        lastError = e.what();
        getLogger().error(std::string("Save XML file failed due to ") + e.what());
        return false;
    } catch (...) {
        getLogger().error("Save XML file failed due to unknown exception");
        return false;
    }
    getLogger().debug("XML saved");
    return true;
}

bool SettingsManager::saveXML(const std::wstring& fileName)
{
    lastError.clear();
    const std::string narrowName = settings_detail::toUtf8(fileName);
    getLogger().debug("SaveXML: " + narrowName);
    try {
        std::ofstream out(narrowName);
        settings_detail::writeXml(out, tree, std::string());
    } catch (const pt::file_parser_error& e) {
        getLogger().error("Save XML file " + e.filename() + "failed");
        getLogger().error(e.what());
        lastError = e.what();
        return false;
    } catch (const std::exception& e) {
        lastError = e.what();
        getLogger().error(std::string("Save XML file failed due to ") + e.what());
        return false;
    } catch (...) {
        getLogger().error("Save XML file failed due to unknown exception");
        return false;
    }
    getLogger().debug("XML saved");
    return true;
}

bool SettingsManager::saveJSON(const std::string& fileName)
{
    lastError.clear();
    getLogger().debug("SaveJSON: " + fileName);
    try {
        // Checked before the file is opened, so a tree that cannot be written
        // does not truncate the file it was meant to replace.
        if (!settings_detail::isJsonRepresentable(tree)) {
            throw pt::json_parser_error("ptree contains data that cannot be represented in JSON format", fileName,
                                        0);
        }
        std::ofstream out(fileName);
        if (!out) {
            throw pt::json_parser_error("cannot open file", fileName, 0);
        }
        settings_detail::writeCompactJson(out, tree, fileName);
    } catch (const pt::file_parser_error& e) {
        getLogger().error("Save JSON file " + e.filename() + "failed");
        getLogger().error(e.what());
        lastError = e.what();
        return false;
    }
    getLogger().debug("JSON saved");
    return true;
}

bool SettingsManager::saveStream(std::ostream& out, const std::string& format) const
{
    lastError.clear();
    getLogger().debug("Save stream");
    try {
        if (format == JSON) {
            settings_detail::writeCompactJson(out, tree, std::string());
        } else {
            settings_detail::writeXml(out, tree, std::string());
        }
    } catch (const pt::file_parser_error& e) {
        getLogger().error("SaveStream " + e.filename() + "failed");
        getLogger().error(e.what());
        lastError = e.what();
        return false;
    }
    getLogger().debug(format + " saved");
    return true;
}

// --- merging -----------------------------------------------------------------

void SettingsManager::add(const SettingsManager& other)
{
    ptree result = tree;
    std::deque<std::pair<std::string, const ptree*>> pending{{std::string(), &other.tree}};
    const std::string rootPrefix = rootName + SEPARATOR;
    while (!pending.empty()) {
        const std::string prefix = pending.front().first;
        const ptree* node = pending.front().second;
        pending.pop_front();
        for (const auto& child : *node) {
            const std::string& key = child.first;
            const std::string fullKey = joinKey(prefix, key);
            boost::optional<ptree&> target =
                prefix.empty() ? boost::optional<ptree&>(result) : result.get_child_optional(dotted(prefix));
            if (!child.second.empty()) {
                if (node->count(key) < 2) {
                    pending.emplace_back(fullKey, &child.second);
                } else if (target) {
                    target->push_back(child);
                } else {
                    result.add_child(dotted(fullKey), child.second);
                }
                continue;
            }
            if (!target) {
                result.add_child(dotted(fullKey), child.second);
                continue;
            }
            // Keys under the root node are looked up from the current node;
            // anything else (a key shorter than the root name included) is
            // looked up whole from the top of the tree.
            bool duplicate = false;
            if (fullKey == rootName) {
                duplicate = true;
            } else if (fullKey.compare(0, rootPrefix.size(), rootPrefix) == 0) {
                duplicate = exists(fullKey.substr(rootPrefix.size()));
            } else {
                duplicate = static_cast<bool>(tree.get_child_optional(dotted(fullKey)));
            }
            if (duplicate) {
                getLogger().warn("Duplicate settings \"" + fullKey + "\".  Duplicate undesired copies may be made");
            }
            target->push_back(child);
        }
    }
    replaceTree(std::move(result));
}

bool SettingsManager::addXML(const std::string& fileName)
{
    SettingsManager loaded;
    if (!loaded.loadXML(fileName)) {
        return false;
    }
    add(loaded);
    return true;
}

bool SettingsManager::addXML(const std::wstring& fileName)
{
    SettingsManager loaded;
    if (!loaded.loadXML(fileName)) {
        return false;
    }
    add(loaded);
    return true;
}

bool SettingsManager::addJSON(const std::string& fileName)
{
    SettingsManager loaded;
    if (!loaded.loadJSON(fileName)) {
        return false;
    }
    add(loaded);
    return true;
}

bool SettingsManager::addStream(std::istream& in, const std::string& format)
{
    SettingsManager loaded;
    if (!loaded.loadStream(in, format)) {
        return false;
    }
    add(loaded);
    return true;
}

void SettingsManager::overwrite(const SettingsManager& other)
{
    pathResetToRoot();
    if (other.pathText != pathText) {
        lastError.clear();
        getLogger().error("Can't overwrite settings manager, root paths don't match");
        return;
    }
    ptree result = tree;
    std::deque<std::pair<std::string, const ptree*>> pending{{std::string(), &other.tree}};
    while (!pending.empty()) {
        const std::string prefix = pending.front().first;
        const ptree* node = pending.front().second;
        pending.pop_front();
        for (const auto& child : *node) {
            const std::string fullKey = joinKey(prefix, child.first);
            if (!child.second.empty()) {
                pending.emplace_back(fullKey, &child.second);
            } else {
                result.put_child(dotted(fullKey), child.second);
            }
        }
    }
    replaceTree(std::move(result));
}

std::istream& operator>>(std::istream& in, SettingsManager& settings)
{
    settings.loadStream(in, SettingsManager::XML);
    return in;
}

std::ostream& operator<<(std::ostream& out, const SettingsManager& settings)
{
    settings.saveStream(out, SettingsManager::XML);
    return out;
}

} // namespace korvanta
