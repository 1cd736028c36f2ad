#pragma once

#include "SettingsValueText.h"

#include <logging_manager/LoggedComponent.h>

#include <boost/optional/optional.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <typeinfo>
#include <vector>

namespace korvanta {

// A hierarchical tree of text values with a cursor into it. The cursor is the
// stack of nodes walked from the root node ("Settings" unless changed) down to
// the current node; readers and writers push a path, work with names relative
// to the current node and pop back.
//
// A copy is a disposable cursor: it copies the tree, but its node stack keeps
// designating the source's nodes until its path is next reset to the root, so
// the source must outlive such use. Nodes that pushes through such a copy had
// to create in the source's tree are taken out again when the push is undone
// (or the copy dies) while they are still empty, so reading through a copy
// leaves the source as it was.
//
// Not thread-safe: one thread at a time per manager.
class SettingsManager : public LoggedComponent
{
public:
    using ptree = boost::property_tree::ptree;

    static const std::string DEFAULT_ROOT;
    static const std::string SEPARATOR;
    static const std::string JSON;
    static const std::string XML;

    SettingsManager();
    SettingsManager(const ptree& tree);
    SettingsManager(const SettingsManager& other);
    SettingsManager& operator=(const SettingsManager& other);
    // Moving hands the tree over with the cursor still valid (a copy of a
    // temporary would keep designating the temporary's dead nodes); the source
    // is left as a new manager with an empty tree under the same root name.
    SettingsManager(SettingsManager&& other);
    SettingsManager& operator=(SettingsManager&& other);
    ~SettingsManager() override;

    // --- path stack -------------------------------------------------------
    const std::string& path() const { return pathText; }
    // Descends along a dotted path, creating missing nodes; one pathPop undoes it.
    const std::string& pathPush(const std::string& path);
    // Enters the index-th child called name (a single key), appending it when
    // index equals the number of such children; throws ptree_error otherwise.
    const std::string& pathPush(const std::string& name, int index, ptree* out);
    const std::string& pathPop();
    const std::string& pathResetToRoot();
    const std::string& pathSetRoot(const std::string& root);

    // --- structure ----------------------------------------------------------
    bool exists(const std::string& path) const;
    int getChildCount(const std::string& name);
    // Addressed from the root node; the cursor does not move.
    boost::optional<const ptree&> getChildOptional(const std::string& path) const;
    void put_child(const std::string& path, const ptree& subtree);
    void add_child(const std::string& path, const ptree& subtree);
    // Both reset the path to the root and address the tree from the root node.
    ptree& putChild(const std::string& path, const ptree& subtree);
    ptree& addChild(const std::string& path, const ptree& subtree);
    int deleteChild(const std::string& name);
    bool deletePath(const std::string& path);
    const std::string& getLastError() const { return lastError; }

    // --- typed values, relative to the current node --------------------------
    template <typename T>
    T get(const std::string& path) const;
    template <typename T>
    T get(const std::string& path, const T& defaultValue) const;
    template <typename T>
    void set(const std::string& path, const T& value);
    template <typename T>
    void add(const std::string& path, const T& value);
    template <typename T>
    const T getAtIndex(const std::string& name, int index);

    // --- files and streams ----------------------------------------------------
    // Loads replace the whole tree only when the input parses; on failure they
    // return false and keep the tree, the cursor and the reason (getLastError).
    // Input nested deeper than MAX_SETTINGS_NESTING_DEPTH levels is refused
    // before parsing (SettingsNestingCheck.h).
    bool loadXML(const std::string& fileName);
    bool loadXML(const std::wstring& fileName);
    bool loadJSON(const std::string& fileName);
    bool loadStream(std::istream& in, const std::string& format);
    bool saveXML(const std::string& fileName);
    bool saveXML(const std::wstring& fileName);
    bool saveJSON(const std::string& fileName);
    bool saveStream(std::ostream& out, const std::string& format) const;

    // Merges the other tree into this one; for names in both, both are kept,
    // this manager's first.
    void add(const SettingsManager& other);
    bool addXML(const std::string& fileName);
    bool addXML(const std::wstring& fileName);
    bool addJSON(const std::string& fileName);
    bool addStream(std::istream& in, const std::string& format);
    // Copies the other tree's leaf values over this one.
    void overwrite(const SettingsManager& other);

private:
    struct PathEntry
    {
        std::string name;
        ptree* node;
        int index;
    };

    // A node that a push through a copy had to create in the source's tree.
    struct BorrowedNode
    {
        ptree* parent;
        const ptree* node;
        std::size_t depthRecord;
    };

    ptree& currentNode() const { return *nodeStack.back().node; }
    template <typename T>
    static std::string formatValue(const T& value);
    std::string rootPath(const std::string& path) const;
    void constructPath();
    void pushEntry(const std::string& name, ptree* node, int index);
    void noteCreated(ptree* parent, const ptree* node);
    void releaseBorrowedNodes(std::size_t fromRecord);
    void replaceTree(ptree&& newTree);
    void takeFrom(SettingsManager& other);

    ptree tree;
    std::vector<PathEntry> nodeStack;
    std::vector<int> depthRecords;
    std::string pathText;
    std::string rootName;
    mutable std::string lastError;
    bool cursorBorrowed = false;
    std::vector<BorrowedNode> borrowedNodes;
};

std::istream& operator>>(std::istream& in, SettingsManager& settings);
std::ostream& operator<<(std::ostream& out, const SettingsManager& settings);

// ---------------------------------------------------------------------------
// The typed accessors are compiled into every library that uses them, so they
// rely only on inline code here and on the logging library.

template <typename T>
T SettingsManager::get(const std::string& path) const
{
    const ptree& node = currentNode().get_child(ptree::path_type(path, '.'));
    T value{};
    if (!settings_detail::ValueText<T>::parse(node.data(), value)) {
        throw boost::property_tree::ptree_bad_data(std::string("conversion of data to type \"") +
                                                       typeid(T).name() + "\" failed",
                                                   node.data());
    }
    getLogger().traceStream() << "got " << pathText << "." << path << ", value: " << value;
    return value;
}

template <typename T>
T SettingsManager::get(const std::string& path, const T& defaultValue) const
{
    T value = defaultValue;
    if (const auto node = currentNode().get_child_optional(ptree::path_type(path, '.'))) {
        if (!settings_detail::ValueText<T>::parse(node->data(), value)) {
            value = defaultValue;
        }
    }
    getLogger().traceStream() << "got " << pathText << "." << path << ", default: " << defaultValue
                              << ", value  : " << value;
    return value;
}

template <typename T>
std::string SettingsManager::formatValue(const T& value)
{
    std::string text;
    if (!settings_detail::ValueText<T>::format(value, text)) {
        throw boost::property_tree::ptree_bad_data(std::string("conversion of type \"") +
                                                       typeid(T).name() + "\" to data failed",
                                                   boost::any());
    }
    return text;
}

template <typename T>
void SettingsManager::set(const std::string& path, const T& value)
{
    getLogger().debugStream() << "set " << pathText << "." << path << " to: " << value;
    currentNode().put(ptree::path_type(path, '.'), formatValue(value));
}

template <typename T>
void SettingsManager::add(const std::string& path, const T& value)
{
    getLogger().debugStream() << "add " << pathText << "." << path << " to: " << value;
    currentNode().add(ptree::path_type(path, '.'), formatValue(value));
}

template <typename T>
const T SettingsManager::getAtIndex(const std::string& name, int index)
{
    const ptree& node = currentNode();
    if (settings_detail::indexWithin(index, node.count(name))) {
        int seen = 0;
        for (const auto& child : node) {
            if (child.first == name && seen++ == index) {
                T value{};
                if (!settings_detail::ValueText<T>::parse(child.second.data(), value)) {
                    throw boost::property_tree::ptree_bad_data(
                        std::string("conversion of data to type \"") + typeid(T).name() +
                            "\" failed",
                        child.second.data());
                }
                return value;
            }
        }
    }
    throw boost::property_tree::ptree_error("Cannot access " + std::to_string(index) +
                                            " with node named " + name);
}

} // namespace korvanta
