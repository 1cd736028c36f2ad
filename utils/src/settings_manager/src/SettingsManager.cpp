/*
 * Keeps settings in a Boost property tree and moves a cursor through it: a stack of node pointers
 * starting at the root node, plus the stack height before each push, so that a pop can return
 * there. Some methods work from the current node, others by path from the root; edits of the
 * second kind reset the cursor, since they can destroy nodes on the stack. A copy shares its
 * source's cursor position, in the source's tree, until it is reset; nodes it creates there are
 * listed and later removed if still empty.
 */
#include "settings_manager/SettingsManager.h"

#include <algorithm>
#include <cstdint>

namespace korvanta {

namespace pt = boost::property_tree;

const std::string SettingsManager::DEFAULT_ROOT = "Settings";
// Has to stay a single dot: pathPush steps over one character per separator, constructPath
// compares only the first one, and dotted() uses a literal '.'.
const std::string SettingsManager::SEPARATOR = ".";
const std::string SettingsManager::JSON = "JSON";
const std::string SettingsManager::XML = "XML";

namespace {

pt::ptree::path_type dotted(const std::string& path) { return pt::ptree::path_type(path, '.'); }

// The index-th child called name, counted in list order (which is the order
// of addition, since the store only ever appends).
pt::ptree* nthChild(pt::ptree& parent, const std::string& name, int index)
{
    // Grows only on a name match: among children a, b, a, index 1 of "a" is the third child.
    int seen = 0;
    for (auto& child : parent) {
        if (child.first == name && seen++ == index) {
            return &child.second;
        }
    }
    return nullptr;
}

} // namespace

SettingsManager::SettingsManager() : LoggedComponent("SettingsManager"), rootName(DEFAULT_ROOT)
{
    pathSetRoot(DEFAULT_ROOT);
}

SettingsManager::SettingsManager(const ptree& initialTree)
    : LoggedComponent("SettingsManager"), tree(initialTree), rootName(DEFAULT_ROOT)
{
    pathSetRoot(DEFAULT_ROOT);
}

// The tree is copied, but the stack still points at the nodes other was using, so those must stay
// alive until this cursor is reset. borrowedNodes is left out, so nodes created through other are
// released by other alone.
SettingsManager::SettingsManager(const SettingsManager& other)
    : LoggedComponent(other)
    , tree(other.tree)
    , nodeStack(other.nodeStack)
    , depthRecords(other.depthRecords)
    , pathText(other.pathText)
    , rootName(other.rootName)
    , lastError(other.lastError)
    , cursorBorrowed(true)
{
}

SettingsManager& SettingsManager::operator=(const SettingsManager& other)
{
    if (this == &other) {
        return *this;
    }
    // Runs while the old list is intact, so empty nodes made in an earlier source's tree are
    // removed before the cursor is replaced.
    releaseBorrowedNodes(0);
    LoggedComponent::operator=(other);
    tree = other.tree;
    nodeStack = other.nodeStack;
    depthRecords = other.depthRecords;
    pathText = other.pathText;
    rootName = other.rootName;
    lastError = other.lastError;
    cursorBorrowed = true;
    return *this;
}

SettingsManager::SettingsManager(SettingsManager&& other) : LoggedComponent(other)
{
    takeFrom(other);
}

SettingsManager& SettingsManager::operator=(SettingsManager&& other)
{
    if (this != &other) {
        releaseBorrowedNodes(0);
        LoggedComponent::operator=(other);
        takeFrom(other);
    }
    return *this;
}

void SettingsManager::takeFrom(SettingsManager& other)
{
    // Swapping keeps every child node where it is, so the node stack, which
    // only designates children, stays valid in the new owner.
    ptree().swap(tree);
    tree.swap(other.tree);
    nodeStack = std::move(other.nodeStack);
    depthRecords = std::move(other.depthRecords);
    pathText = other.pathText;
    rootName = other.rootName;
    lastError = other.lastError;
    cursorBorrowed = other.cursorBorrowed;
    borrowedNodes = std::move(other.borrowedNodes);

    // Cleared before the reset below, which releases whatever is still listed; those nodes are now
    // this object's to release.
    other.borrowedNodes.clear();
    other.cursorBorrowed = false;
    other.depthRecords.clear();
    other.pathResetToRoot();
}

SettingsManager::~SettingsManager()
{
    getLogger().debug("~SettingsManager()");
    releaseBorrowedNodes(0);
}

std::string SettingsManager::rootPath(const std::string& path) const
{
    return rootName + SEPARATOR + path;
}

void SettingsManager::pushEntry(const std::string& name, ptree* node, int index)
{
    nodeStack.push_back(PathEntry{name, node, index});
}

// Runs after the push has added its depth record, so a first push notes its nodes with 1, the
// number pathPop later releases by. Nodes created in the object's own tree are not listed and
// stay.
void SettingsManager::noteCreated(ptree* parent, const ptree* node)
{
    if (cursorBorrowed) {
        borrowedNodes.push_back(BorrowedNode{parent, node, depthRecords.size()});
    }
}

// Removes listed nodes whose record is at least fromRecord; 0 covers the whole list. Records never
// decrease along the list, so the first smaller one ends the walk.
void SettingsManager::releaseBorrowedNodes(std::size_t fromRecord)
{
    // Newest first, so a created child goes before the created parent that
    // would otherwise not be empty.
    while (!borrowedNodes.empty() && borrowedNodes.back().depthRecord >= fromRecord) {
        const BorrowedNode created = borrowedNodes.back();
        borrowedNodes.pop_back();
        if (!created.node->empty() || !created.node->data().empty()) {
            continue; // something was written into it on purpose
        }
        // Compares addresses, as siblings may share a name.
        for (auto it = created.parent->begin(); it != created.parent->end(); ++it) {
            if (&it->second == created.node) {
                created.parent->erase(it);
                break;
            }
        }
    }
}

// Records the stack height once per call, so one pop undoes all pieces: from height 1, "a.b" grows
// the stack to 3 and the pop cuts it back to 1. Empty pieces are skipped, and an empty path still
// adds a record for its pop.
const std::string& SettingsManager::pathPush(const std::string& path)
{
    depthRecords.push_back(static_cast<int>(nodeStack.size()));
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(SEPARATOR, start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            const std::string piece = path.substr(start, end - start);
            ptree& current = currentNode();
            auto found = current.find(piece);
            ptree* child = nullptr;
            if (found == current.not_found()) {
                child = &current.push_back(ptree::value_type(piece, ptree()))->second;
                noteCreated(&current, child);
            } else {
                child = &found->second;
            }
            pushEntry(piece, child, 0);
        }
        start = end + 1;
    }
    constructPath();
    return pathText;
}

const std::string& SettingsManager::pathPush(const std::string& name, int index, ptree* out)
{
    ptree& current = currentNode();
    const std::size_t count = current.count(name);
    // Widening through a signed type turns a negative index into a huge number, so -1 is rejected
    // too. With two children of that name, index 2 appends a third and 3 throws, before any state
    // has changed.
    if (count < static_cast<std::uint64_t>(static_cast<std::int64_t>(index))) {
        throw pt::ptree_error("Cannot access " + std::to_string(index) + " with node named " +
                              name);
    }
    depthRecords.push_back(static_cast<int>(nodeStack.size()));
    ptree* child = nullptr;
    if (count == static_cast<std::size_t>(index)) {
        child = &current.push_back(ptree::value_type(name, ptree()))->second;
        noteCreated(&current, child);
    } else {
        child = nthChild(current, name, index);
    }
    if (out != nullptr) {
        *out = *child;
    }
    pushEntry(name, child, index);
    constructPath();
    return pathText;
}

const std::string& SettingsManager::pathPop()
{
    if (!depthRecords.empty()) {
        const std::size_t keep = static_cast<std::size_t>(depthRecords.back());
        // After a reset to the root inside a push the record can exceed the
        // stack; the root entry must stay, so the stack is left as it is.
        if (keep >= 1 && keep <= nodeStack.size()) {
            nodeStack.resize(keep);
        }
        // Read before the record is dropped, so the size equals the number noted with this push's
        // nodes.
        releaseBorrowedNodes(depthRecords.size());
        depthRecords.pop_back();
    }
    constructPath();
    return pathText;
}

// Leaves depthRecords alone, so pops still owed for earlier pushes find their records.
const std::string& SettingsManager::pathResetToRoot()
{
    releaseBorrowedNodes(0);
    // From here on the cursor stands in this object's own tree, so nodes it creates are kept.
    cursorBorrowed = false;
    nodeStack.clear();

    const auto literal =
        std::find_if(tree.begin(), tree.end(),
                     [this](const ptree::value_type& child) { return child.first == rootName; });
    ptree* root = nullptr;
    if (literal == tree.end()) {
        root = &tree.add_child(dotted(rootName), ptree());
    } else if (auto byPath = tree.get_child_optional(dotted(rootName))) {
        root = &*byPath;
    } else {
        // A root name holding "." that exists only as one literal name.
        root = &literal->second;
    }
    pushEntry(rootName, root, 0);
    constructPath();
    return pathText;
}

// Only selects another root: the former root node keeps its name and contents in the tree. An
// empty name throws before anything changes.
const std::string& SettingsManager::pathSetRoot(const std::string& root)
{
    if (root.empty()) {
        throw pt::ptree_error("Cannot set root with empty path");
    }
    rootName = root;
    return pathResetToRoot();
}

void SettingsManager::constructPath()
{
    std::string text;
    for (const PathEntry& entry : nodeStack) {
        if (!text.empty()) {
            text += SEPARATOR;
        }
        text += entry.name;
    }
    // Children with an empty name leave trailing separators: Settings, list and "" join to
    // "Settings.list.", which becomes "Settings.list".
    while (!text.empty() && text.back() == SEPARATOR[0]) {
        text.pop_back();
    }
    pathText = std::move(text);
}

bool SettingsManager::exists(const std::string& path) const
{
    return static_cast<bool>(currentNode().get_child_optional(dotted(path)));
}

int SettingsManager::getChildCount(const std::string& name)
{
    return static_cast<int>(currentNode().count(name));
}

boost::optional<const SettingsManager::ptree&>
SettingsManager::getChildOptional(const std::string& path) const
{
    return tree.get_child_optional(dotted(rootPath(path)));
}

void SettingsManager::put_child(const std::string& path, const ptree& subtree)
{
    currentNode().put_child(dotted(path), subtree);
}

void SettingsManager::add_child(const std::string& path, const ptree& subtree)
{
    currentNode().add_child(dotted(path), subtree);
}

// Replaces an existing node at the path, whereas addChild adds another one of the same name.
SettingsManager::ptree& SettingsManager::putChild(const std::string& path, const ptree& subtree)
{
    pathResetToRoot();
    return tree.put_child(dotted(rootPath(path)), subtree);
}

SettingsManager::ptree& SettingsManager::addChild(const std::string& path, const ptree& subtree)
{
    pathResetToRoot();
    return tree.add_child(dotted(rootPath(path)), subtree);
}

// Takes the name literally, dots included, and removes all direct children that carry it,
// returning how many.
int SettingsManager::deleteChild(const std::string& name)
{
    return static_cast<int>(currentNode().erase(name));
}

// Splits at the last dot: "a.b.c" looks for c under a.b of the root, and a path without a dot
// looks in the root itself. All children with the leaf name are erased; if there are none, the
// cursor stays put.
bool SettingsManager::deletePath(const std::string& path)
{
    const std::size_t lastDot = path.rfind(SEPARATOR);
    const std::string parentPath =
        lastDot == std::string::npos ? rootName : rootPath(path.substr(0, lastDot));
    const std::string leaf = lastDot == std::string::npos ? path : path.substr(lastDot + 1);
    auto parent = tree.get_child_optional(dotted(parentPath));
    if (!parent || parent->count(leaf) == 0) {
        return false;
    }
    parent->erase(leaf);
    pathResetToRoot();
    return true;
}

// The library exports these instances; other types are compiled by the users.
template float SettingsManager::get<float>(const std::string&) const;
template void SettingsManager::set<float>(const std::string&, const float&);
template void SettingsManager::set<double>(const std::string&, const double&);
template void SettingsManager::set<std::string>(const std::string&, const std::string&);

} // namespace korvanta
