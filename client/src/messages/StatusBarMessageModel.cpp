/*
 * Keeps the messages announced by UiMsgBoard in two lists: allMessages_ holds recent ones of every
 * level, shownMessages_ the ones that passed messageLevel_, and only the second is exposed as
 * model rows. addMessage() feeds both, and setMessageLevel() rebuilds the second from the first.
 * Row numbers therefore index shownMessages_, and insertions and removals there sit between the
 * begin and end calls of QAbstractItemModel, so that attached views stay in step. Server messages
 * are turned into text and log lines by formatServerMessage().
 */
#include "messages/StatusBarMessageModel.h"

#include "messages/UiMsgBoard.h"
#include "messages/UiMsgStream.h"
#include "settings/TavrixVisualizerSettings.h"

#include <logging_manager/LoggingManager.h>

#include <QFile>
#include <QMetaEnum>
#include <QTextStream>

#include <string>

using korvanta::tavrix::TavrixServerMsgPtr;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using korvanta::tavrix::messaging::UiMsgStream;

namespace {

// Level and timestamp are left out, so a repeat that differs only in those counts as the same
// message.
bool sameContent(const UiMsg& a, const UiMsg& b)
{
    return a.title() == b.title() && a.message() == b.message();
}

// Six characters each, so the quoted texts line up.
const char* levelTag(int level)
{
    switch (level) {
    case 1: return "[WARN]";
    case 2: return "[ERR] ";
    default: return "[INFO]";
    }
}

// Reads the level from the settings and falls back to 0 when the entry is missing, not convertible
// to an integer or out of range. Text is converted too, since an INI file gives values back as
// strings: "1" is read as 1, "abc" as 0.
int storedStatusLogLevel()
{
    QSettings& settings = korvanta::TavrixVisualizerSettings::getInstance()->settings();
    settings.beginGroup(QStringLiteral("Misc"));
    const QVariant value = settings.value(QStringLiteral("StatusLogLevel"), QVariant());
    // The settings object is shared, so the group must be closed again, or later keys would land
    // under Misc.
    settings.endGroup();

    int level = 0;
    if (value.userType() == QMetaType::Int) {
        level = value.toInt();
    } else if (value.isValid()) {
        bool ok = false;
        level = value.toInt(&ok);
        if (!ok) {
            level = 0;
        }
    }
    // Also catches negative values.
    if (static_cast<unsigned>(level) > static_cast<unsigned>(StatusBarMessageModel::MAX)) {
        // As a 32-bit unsigned value, -1 is 4294967295 and so exceeds MAX.
        level = 0;
    }
    return level;
}

} // namespace

StatusBarMessageModel* StatusBarMessageModel::getInstance()
{
    static StatusBarMessageModel* const instance = new StatusBarMessageModel();
    return instance;
}

StatusBarMessageModel::StatusBarMessageModel(QObject* parent) : QAbstractListModel(parent)
{
    qRegisterMetaType<StatusBarMessageModel::MessageLevel>("StatusBarMessageModel::MessageLevel");
    qRegisterMetaType<StatusBarMessageModel::ServerMessageCategory>("ServerMessageCategory");
    korvanta::tavrix::registerTavrixServerMsgMetaType();
    setLogger(LoggingManager::getInstance()
                  .getLogger("TavrixClient")
                  .getSubLogger("StatusBarMessageModel"));

    connect(UiMsgBoard::instance(), &UiMsgBoard::newMessage, this,
            &StatusBarMessageModel::addMessage);

    // Assigned directly, because setMessageLevel() would write the value just read back to the
    // settings.
    messageLevel_ = storedStatusLogLevel();
}

StatusBarMessageModel::~StatusBarMessageModel() = default;

// Stores the level and rebuilds the rows from allMessages_, so lowering the level brings back
// hidden messages as far as they are still held there. With level 1, messages of level 0 disappear
// and those of 1 and 2 stay.
void StatusBarMessageModel::setMessageLevel(int level)
{
    if (level == messageLevel_) {
        return;
    }
    messageLevel_ = level;
    korvanta::TavrixVisualizerSettings::getInstance()->setStatusLogLevel(level);

    beginResetModel();
    shownMessages_.clear();
    for (const UiMsg& message : qAsConst(allMessages_)) {
        if (message.level() >= messageLevel_) {
            shownMessages_.append(message);
        }
    }
    endResetModel();

    Q_EMIT messageLevelChanged(level);
}

// Adds the message as the last row, then drops the oldest row if the limit is passed. The two
// steps are announced separately because each begin/end pair must describe exactly one change; in
// between, the list can hold MAX_MESSAGES + 1 rows.
void StatusBarMessageModel::appendShown(const UiMsg& message)
{
    const int row = shownMessages_.size();
    beginInsertRows(QModelIndex(), row, row);
    shownMessages_.append(message);
    endInsertRows();

    if (shownMessages_.size() > MAX_MESSAGES) {
        beginRemoveRows(QModelIndex(), 0, 0);
        shownMessages_.removeFirst();
        endRemoveRows();
    }
}

// A message with the same title and text as the last one in allMessages_ is dropped, even if that
// one was filtered out of the rows. Only direct repeats are caught: A, A, B, A is kept as A, B, A.
void StatusBarMessageModel::addMessage(const UiMsg& message)
{
    if (!allMessages_.isEmpty() && sameContent(allMessages_.last(), message)) {
        return;
    }

    allMessages_.append(message);
    if (allMessages_.size() > MAX_MESSAGES) {
        allMessages_.removeFirst();
    }

    if (message.level() >= messageLevel_) {
        appendShown(message);
    }

    Q_EMIT messageAdded(message.level(), shownMessages_.size() - 1, message.forceDisplay());
}

void StatusBarMessageModel::removeMessage(int row)
{
    if (row < 0 || row >= shownMessages_.size()) {
        return;
    }
    // Forgetting the newest message lets the same message be posted again.
    if (row == shownMessages_.size() - 1 && !allMessages_.isEmpty() &&
        sameContent(allMessages_.last(), shownMessages_.at(row))) {
        allMessages_.removeLast();
    }
    beginRemoveRows(QModelIndex(), row, row);
    shownMessages_.removeAt(row);
    endRemoveRows();
}

void StatusBarMessageModel::clearMessages()
{
    // Cleared before the early return, because messages below the level may be held here while no
    // row is shown.
    allMessages_.clear();
    if (shownMessages_.isEmpty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, shownMessages_.size() - 1);
    shownMessages_.clear();
    endRemoveRows();
}

void StatusBarMessageModel::saveAllMessages(const QString& file_path)
{
    QString path = file_path;
    if (!path.contains(QLatin1Char('.'))) {
        path += QStringLiteral(".txt");
    }
    // With no rows the last index is -1, so the loop writes nothing and the file ends up empty.
    writeMessages(path, 0, shownMessages_.size() - 1);
}

void StatusBarMessageModel::saveMessage(const QString& file_path, int row)
{
    if (row < 0 || row >= shownMessages_.size()) {
        // Opening the file would empty it for nothing.
        logger.warnStream() << "No status message in row " << row << " to save";
        return;
    }
    writeMessages(file_path, row, row);
}

// Replaces the file's content with rows first to last, both included. Callers must pass rows that
// exist, since at() accepts no index outside the list.
void StatusBarMessageModel::writeMessages(const QString& path, int first, int last)
{
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (written) {
        QTextStream out(&file);
        out.setCodec("UTF-8");
        for (int row = first; row <= last; ++row) {
            const UiMsg& message = shownMessages_.at(row);
            out << message.timestamp().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << ' '
                << levelTag(message.level()) << " \"" << message.message() << "\"\n";
        }
        // Text stream and file both buffer their output, so a write error may show up only at the
        // flush or at close(); the state is checked after each.
        out.flush();
        written = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
        file.close();
        written = written && file.error() == QFileDevice::NoError;
    }
    if (!written) {
        UiMsgStream report(this, ERR, false);
        report.title() << tr("Saving Messages Failed");
        report.text() << tr("Could not write the messages to ") << path << ": "
                      << file.errorString();
    }
}

// Maps the server's level 0 to INFO, 1 to WARN and any other to ERR, so a level of 7 is treated as
// an error. Code 0 gives the bare content as text, other codes a labelled line-up of title, level,
// content and code. A null message is ignored.
void StatusBarMessageModel::formatServerMessage(TavrixServerMsgPtr message)
{
    if (!message) {
        return;
    }
    const int level = message->level == 0 ? INFO : (message->level == 1 ? WARN : ERR);
    const bool forceDisplay = message->category == AUTH;

    QString text;
    QTextStream details(&text);
    if (message->code == 0) {
        details << message->content;
    } else {
        details << tr("Server Message:") << tr("\nCategory:") << message->title << tr(" Level:")
                << message->level << tr("\n Content:") << message->content << tr(" Code:")
                << message->code;
    }
    details.flush();
    {
        // Logged below: the content alone (a sensor's address, say) tells
        // a reader of the log nothing.
        UiMsgStream msg(nullptr, level, forceDisplay);
        // Named as the client's own messages name the server they are about.
        const QString server = message->server.isEmpty() ? QString() : " [" + message->server + "]";
        msg.title() << "[" << message->title << "] " << message->content << server;
        msg.text() << text;
    }
    // valueToKey() gives null for a number outside the enum; the log then shows the number itself.
    const char* category =
        QMetaEnum::fromType<ServerMessageCategory>().valueToKey(message->category);
    LogStream line = level == INFO   ? logger.infoStream()
                     : level == WARN ? logger.warnStream()
                                     : logger.errorStream();
    line << "Server message (category "
         << (category ? std::string(category) : std::to_string(message->category)) << ", state "
         << message->categoryState << "): " << text.toStdString();
}

int StatusBarMessageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownMessages_.size();
}

QVariant StatusBarMessageModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= shownMessages_.size()) {
        return QVariant();
    }
    const UiMsg& message = shownMessages_.at(row);
    const TavrixServerMsgPtr& server = message.serverMessage();
    switch (role) {
    case TitleRole: return message.title();
    case MessageRole: return message.message();
    case LevelRole: return message.level();
    case TimestampRole: return message.timestamp();
    // -1 stands for a message with no server message attached.
    case CategoryRole: return server ? server->category : -1;
    case CategoryStateRole: return server ? server->categoryState : -1;
    default: return QVariant();
    }
}

// The category roles cannot be set: they end in the default branch, which returns before
// dataChanged is emitted.
bool StatusBarMessageModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= shownMessages_.size()) {
        return false;
    }
    UiMsg& message = shownMessages_[row];
    switch (role) {
    case TitleRole: message.setTitle(value.toString()); break;
    case MessageRole: message.setMessage(value.toString()); break;
    case LevelRole: message.setLevel(value.toInt()); break;
    case TimestampRole: message.setTimestamp(value.toDateTime()); break;
    default: return false;
    }
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

// Puts count blank INFO messages before the given row; a row equal to the list's size appends
// them.
bool StatusBarMessageModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row > shownMessages_.size()) {
        return false;
    }
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        shownMessages_.insert(row, UiMsg(INFO));
    }
    endInsertRows();
    return true;
}

bool StatusBarMessageModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // The sum is formed in 64 bits: row 1 with count 2147483647 would overflow an int and could
    // slip past the check.
    if (parent.isValid() || count < 1 || row < 0 || qint64(row) + count > shownMessages_.size()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    shownMessages_.erase(shownMessages_.begin() + row, shownMessages_.begin() + row + count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags StatusBarMessageModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QHash<int, QByteArray> StatusBarMessageModel::roleNames() const
{
    return {
        {TitleRole, "title"},       {MessageRole, "message"},
        {LevelRole, "level"},       {TimestampRole, "timestamp"},
        {CategoryRole, "category"}, {CategoryStateRole, "categoryState"},
    };
}
