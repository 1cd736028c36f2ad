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
#include <vector>

namespace korvanta {

namespace pt = boost::property_tree;
using settings_detail::parseJson;
using settings_detail::parseXml;

namespace {

std::string joinKey(const std::string& prefix, const std::string& key)
{
    return prefix.empty() ? key : prefix + SettingsManager::SEPARATOR + key;
}

// The full keys of the merge and the overwrite are built from the names of an
// outside file, and JSON array elements have the empty name: "Settings.d." is
// the key of an element of the array "d". Boost's path walk drops such a
// trailing empty name when looking up and asserts on it when placing, so these
// keys are walked here one name per level: every "." separates two names,
// empty ones included ("" is the one name "").
std::vector<std::string> keyNames(const std::string& key)
{
    std::vector<std::string> names;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type dot = key.find('.', start);
        names.push_back(
            key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            return names;
        }
        start = dot + 1;
    }
}

// The node at the key, each step taking the first child of that name; null
// when there is none.
pt::ptree* nodeAtKey(pt::ptree& top, const std::string& key)
{
    pt::ptree* node = &top;
    for (const std::string& name : keyNames(key)) {
        const auto child = node->find(name);
        if (child == node->not_found()) {
            return nullptr;
        }
        node = &node->to_iterator(child)->second;
    }
    return node;
}

// The parent of the key's last name, created level by level where missing;
// lastName receives that name.
pt::ptree& parentAtKey(pt::ptree& top, const std::string& key, std::string& lastName)
{
    std::vector<std::string> names = keyNames(key);
    lastName = std::move(names.back());
    names.pop_back();
    pt::ptree* node = &top;
    for (const std::string& name : names) {
        const auto child = node->find(name);
        if (child == node->not_found()) {
            node = &node->push_back(pt::ptree::value_type(name, pt::ptree()))->second;
        } else {
            node = &node->to_iterator(child)->second;
        }
    }
    return *node;
}

// add_child at the key: always a new last child.
void addAtKey(pt::ptree& top, const std::string& key, const pt::ptree& subtree)
{
    std::string name;
    pt::ptree& parent = parentAtKey(top, key, name);
    parent.push_back(pt::ptree::value_type(name, subtree));
}

// put_child at the key: replaces the first child of the last name, if any.
void putAtKey(pt::ptree& top, const std::string& key, const pt::ptree& subtree)
{
    std::string name;
    pt::ptree& parent = parentAtKey(top, key, name);
    const auto child = parent.find(name);
    if (child == parent.not_found()) {
        parent.push_back(pt::ptree::value_type(name, subtree));
    } else {
        parent.to_iterator(child)->second = subtree;
    }
}

// How a failed load or save is logged. The first error record is prefix, the
// parser's file name and suffix; otherFailure starts the single record for any
// other exception, and without it such exceptions reach the caller.
struct FailureTexts
{
    const char* prefix;
    const char* suffix;
    const char* otherFailure;
};

const FailureTexts LOAD_XML_FAILED{"Load XML file ", " failed", "Load XML file failed due to "};
const FailureTexts LOAD_WIDE_XML_FAILED{"Load XML file ", " failed",
                                        "Load XML settings file failed due to "};
const FailureTexts LOAD_JSON_FAILED{"Load json file ", " failed", nullptr};
const FailureTexts LOAD_STREAM_FAILED{"Load stream ", "failed", nullptr};
const FailureTexts SAVE_XML_FAILED{"Save XML file ", "failed", "Save XML file failed due to "};
const FailureTexts SAVE_JSON_FAILED{"Save JSON file ", "failed", nullptr};
const FailureTexts SAVE_STREAM_FAILED{"SaveStream ", "failed", nullptr};

// One load or save: clears the last error, logs its start, runs it, and logs
// either its end or its failure. A failure leaves the parser's message (or the
// exception's) in the last error and gives false.
template <typename Operation>
bool runFileOperation(const Logger& logger, std::string& lastError, const std::string& started,
                      const std::string& done, const FailureTexts& failed, Operation&& operation)
{
    lastError.clear();
    logger.debug(started);
    try {
        operation();
    } catch (const pt::file_parser_error& e) {
        logger.error(failed.prefix + e.filename() + failed.suffix);
        logger.error(e.what());
        lastError = e.what();
        return false;
    } catch (const std::exception& e) {
        if (failed.otherFailure == nullptr) {
            throw;
        }
        lastError = e.what();
        logger.error(failed.otherFailure + std::string(e.what()));
        return false;
    } catch (...) {
        if (failed.otherFailure == nullptr) {
            throw;
        }
        logger.error(failed.otherFailure + std::string("unknown exception"));
        return false;
    }
    logger.debug(done);
    return true;
}

// Walks the tree breadth-first from its top node, calling
// visit(parent, prefix, fullKey, child) for every child in list order; a child
// for which visit returns true is visited later with fullKey as its prefix.
template <typename Visit>
void walkBreadthFirst(const pt::ptree& top, Visit&& visit)
{
    std::deque<std::pair<std::string, const pt::ptree*>> pending{{std::string(), &top}};
    while (!pending.empty()) {
        const std::string prefix = std::move(pending.front().first);
        const pt::ptree* node = pending.front().second;
        pending.pop_front();
        for (const auto& child : *node) {
            std::string fullKey = joinKey(prefix, child.first);
            if (visit(*node, prefix, fullKey, child)) {
                pending.emplace_back(std::move(fullKey), &child.second);
            }
        }
    }
}

// Loads into a new default manager and merges it; a failed load is logged by
// that manager and leaves this one as it was.
template <typename Load>
bool addLoaded(SettingsManager& settings, Load&& load)
{
    SettingsManager loaded;
    if (!load(loaded)) {
        return false;
    }
    settings.add(loaded);
    return true;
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
    return runFileOperation(getLogger(), lastError, "LoadXML " + fileName, "XML loaded",
                            LOAD_XML_FAILED, [&] {
                                std::string text;
                                if (!settings_detail::readFile(fileName, text)) {
                                    throw pt::xml_parser_error("cannot open file", fileName, 0);
                                }
                                ptree loaded;
                                parseXml(text, loaded, fileName);
                                replaceTree(std::move(loaded));
                            });
}

bool SettingsManager::loadXML(const std::wstring& fileName)
{
    const std::string narrowName = settings_detail::toUtf8(fileName);
    return runFileOperation(getLogger(), lastError, "LoadXML " + narrowName, "XML loaded",
                            LOAD_WIDE_XML_FAILED, [&] {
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
                            });
}

bool SettingsManager::loadJSON(const std::string& fileName)
{
    return runFileOperation(getLogger(), lastError, "LoadJSON " + fileName, "JSON loaded",
                            LOAD_JSON_FAILED, [&] {
                                std::string text;
                                if (!settings_detail::readFile(fileName, text)) {
                                    throw pt::json_parser_error("cannot open file", fileName, 0);
                                }
                                ptree loaded;
                                parseJson(text, loaded, fileName);
                                replaceTree(std::move(loaded));
                            });
}

bool SettingsManager::loadStream(std::istream& in, const std::string& format)
{
    return runFileOperation(
        getLogger(), lastError, "LoadStream", format + " loaded", LOAD_STREAM_FAILED, [&] {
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
        });
}

// --- saving ------------------------------------------------------------------

bool SettingsManager::saveXML(const std::string& fileName)
{
    return runFileOperation(getLogger(), lastError, "SaveXML: " + fileName, "XML saved",
                            SAVE_XML_FAILED, [&] {
                                std::ofstream out(fileName);
                                if (!out) {
                                    throw pt::xml_parser_error("cannot open file", fileName, 0);
                                }
                                settings_detail::writeXml(out, tree, fileName);
                            });
}

bool SettingsManager::saveXML(const std::wstring& fileName)
{
    const std::string narrowName = settings_detail::toUtf8(fileName);
    return runFileOperation(getLogger(), lastError, "SaveXML: " + narrowName, "XML saved",
                            SAVE_XML_FAILED, [&] {
                                std::ofstream out(narrowName);
                                settings_detail::writeXml(out, tree, std::string());
                            });
}

bool SettingsManager::saveJSON(const std::string& fileName)
{
    return runFileOperation(
        getLogger(), lastError, "SaveJSON: " + fileName, "JSON saved", SAVE_JSON_FAILED, [&] {
            // Checked before the file is opened, so a tree that cannot be written
            // does not truncate the file it was meant to replace.
            if (!settings_detail::isJsonRepresentable(tree)) {
                throw pt::json_parser_error(
                    "ptree contains data that cannot be represented in JSON format", fileName, 0);
            }
            std::ofstream out(fileName);
            if (!out) {
                throw pt::json_parser_error("cannot open file", fileName, 0);
            }
            settings_detail::writeCompactJson(out, tree, fileName);
        });
}

bool SettingsManager::saveStream(std::ostream& out, const std::string& format) const
{
    return runFileOperation(getLogger(), lastError, "Save stream", format + " saved",
                            SAVE_STREAM_FAILED, [&] {
                                if (format == JSON) {
                                    settings_detail::writeCompactJson(out, tree, std::string());
                                } else {
                                    settings_detail::writeXml(out, tree, std::string());
                                }
                            });
}

// --- merging -----------------------------------------------------------------

void SettingsManager::add(const SettingsManager& other)
{
    ptree result = tree;
    const std::string rootPrefix = rootName + SEPARATOR;
    walkBreadthFirst(other.tree, [&](const ptree& parent, const std::string& prefix,
                                     const std::string& fullKey, const ptree::value_type& child) {
        const std::string& key = child.first;
        ptree* const target = prefix.empty() ? &result : nodeAtKey(result, prefix);
        if (!child.second.empty()) {
            if (parent.count(key) < 2) {
                return true;
            }
            if (target) {
                target->push_back(child);
            } else {
                addAtKey(result, fullKey, child.second);
            }
            return false;
        }
        if (!target) {
            addAtKey(result, fullKey, child.second);
            return false;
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
            duplicate = nodeAtKey(tree, fullKey) != nullptr;
        }
        if (duplicate) {
            getLogger().warn("Duplicate settings \"" + fullKey +
                             "\".  Duplicate undesired copies may be made");
        }
        target->push_back(child);
        return false;
    });
    replaceTree(std::move(result));
}

bool SettingsManager::addXML(const std::string& fileName)
{
    return addLoaded(*this, [&](SettingsManager& loaded) { return loaded.loadXML(fileName); });
}

bool SettingsManager::addXML(const std::wstring& fileName)
{
    return addLoaded(*this, [&](SettingsManager& loaded) { return loaded.loadXML(fileName); });
}

bool SettingsManager::addJSON(const std::string& fileName)
{
    return addLoaded(*this, [&](SettingsManager& loaded) { return loaded.loadJSON(fileName); });
}

bool SettingsManager::addStream(std::istream& in, const std::string& format)
{
    return addLoaded(*this, [&](SettingsManager& loaded) { return loaded.loadStream(in, format); });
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
    walkBreadthFirst(other.tree, [&](const ptree&, const std::string&, const std::string& fullKey,
                                     const ptree::value_type& child) {
        if (!child.second.empty()) {
            return true;
        }
        putAtKey(result, fullKey, child.second);
        return false;
    });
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
