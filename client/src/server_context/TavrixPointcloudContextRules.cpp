/*
 * Sends rule, camera timing and object stitching commands as JSON and hands the server's answers
 * back as signals or log lines. Changes first pass editRefused(), which can end them before
 * anything is sent, while queries go straight out. Each reply runs through guardedReply(), so it
 * is dropped once the context is gone. Adding or editing a rule does not refresh the list here:
 * getRules() fetches it, and is also run when an event zone has been removed.
 */
#include "server_context/TavrixPointcloudContext.h"

#include "messages/UiMsgStream.h"
#include "server_context/ContextInternals.h"
#include "server_context/RuleCommandValues.h"
#include "tavrix_client/TavrixClient.h"

#include <grpc_client/CommandInterfaceClientRules.h>

#include <QDebug>

#include <cstdint>
#include <utility>

using korvanta::json::CommandInterfaceClientRules;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::messaging::UiMsgStream;
namespace sc = korvanta::server_context;

using server_context::LEVEL_WARN;

// Needs grpc_ set, as it is used unchecked. With the gate as receiver, Qt ends these connections
// when the gate is destroyed.
void TavrixPointcloudContext::wireRuleReplies()
{
    TavrixClient* c = grpc_;
    QObject* gate = c->gate();
    connect(c, &TavrixClient::eventZoneRemoved, gate, [this](bool success) {
        // A removed event zone may have taken rules with it.
        if (success)
            getRules();
    });
    connect(c, &TavrixClient::rulesEnabledStateDelivered, gate,
            calling(&TavrixPointcloudContext::rulesEnabledStateDelivered));
}

// Splits the text into URLs and returns the usable ones; a bad part does not stop the rule from
// being sent. Two valid parts and one invalid give two URLs and one warning.
CommandInterfaceClientRules::UrlList TavrixPointcloudContext::ruleUrls(const QString& text)
{
    sc::UrlList list = sc::urlListFromText(text);
    for (const QString& part : list.invalidParts) {
        // Created inside the loop, so each invalid part gets a message of its own.
        UiMsgStream msg(this, LEVEL_WARN, false);
        msg.title() << "Invalid URL not added to Rule Configuration";
        msg.text() << "Invalid URL: " << part;
    }
    // A member of a local object is not moved implicitly on return, so without std::move the list
    // would be copied.
    return std::move(list.urls);
}

// Both URL texts are parsed only for network action rules. Other types send empty lists, so text
// left over in the URL fields neither reaches the server nor raises a warning.
void TavrixPointcloudContext::addRule(QString type, int order, QString name, QString source_type,
                                      QString zone_id, int track_type, int track_start,
                                      int track_stop, QString entry_urls, QString exit_urls,
                                      QVariantMap time_constraint)
{
    if (editRefused("Rules"))
        return;
    const bool network = sc::isNetworkActionRule(type);
    const CommandInterfaceClientRules::UrlList entry =
        network ? ruleUrls(entry_urls) : CommandInterfaceClientRules::UrlList();
    const CommandInterfaceClientRules::UrlList exit =
        network ? ruleUrls(exit_urls) : CommandInterfaceClientRules::UrlList();
    // The source is worked out from the type and source_type together, so what is sent can differ
    // from the source_type passed in.
    sendJson(CommandInterfaceClientRules().to_json_addRule(
                 type.toStdString(), order, name.toStdString(),
                 sc::ruleSource(type, source_type).toStdString(), zone_id.toStdString(), track_type,
                 track_start, track_stop, entry, exit, sc::timeConstraintFromMap(time_constraint)),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool) {
                 Q_EMIT context.addRuleReplyReceived(reply);
             }));
}

// Follows the same steps as addRule() and also sends the enabled state. All values are sent, not
// just the changed ones, so the caller has to supply the full rule.
void TavrixPointcloudContext::editRule(QString type, int order, QString name, QString source_type,
                                       QString zone_id, int track_type, int track_start,
                                       int track_stop, bool enabled, QString entry_urls,
                                       QString exit_urls, QVariantMap time_constraint)
{
    if (editRefused("Rules"))
        return;
    const bool network = sc::isNetworkActionRule(type);
    const CommandInterfaceClientRules::UrlList entry =
        network ? ruleUrls(entry_urls) : CommandInterfaceClientRules::UrlList();
    const CommandInterfaceClientRules::UrlList exit =
        network ? ruleUrls(exit_urls) : CommandInterfaceClientRules::UrlList();
    sendJson(CommandInterfaceClientRules().to_json_editRule(
                 type.toStdString(), order, name.toStdString(),
                 sc::ruleSource(type, source_type).toStdString(), zone_id.toStdString(), track_type,
                 track_start, track_stop, enabled, entry, exit,
                 sc::timeConstraintFromMap(time_constraint)),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool) {
                 // The error flag is not forwarded; the listener gets the reply text alone.
                 Q_EMIT context.editRuleReplyReceived(reply);
             }));
}

// The rule is identified by type, name, source and zone together, so all four have to describe the
// rule meant.
void TavrixPointcloudContext::removeRule(QString type, QString name, QString source_type,
                                         QString zone_id)
{
    if (editRefused("Rules"))
        return;
    sendJson(CommandInterfaceClientRules().to_json_removeRule(
                 type.toStdString(), name.toStdString(), source_type.toStdString(),
                 zone_id.toStdString()),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool) {
                 Q_EMIT context.removeRuleReplyReceived(reply);
             }));
}

// Listeners can receive a list they did not ask for, because wireRuleReplies() calls this after a
// zone removal.
void TavrixPointcloudContext::getRules()
{
    sendJson(CommandInterfaceClientRules().to_json_getRules(),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool) {
                 // The reply is split once, and the rules and both URL parts leave in a single
                 // signal, so a listener never sees rules from one answer with URLs from another.
                 const sc::RulesReply rules = sc::parseRulesReply(reply.toUtf8());
                 Q_EMIT context.getRulesReplyReceived(rules.rules, rules.entryUrls, rules.exitUrls);
             }));
}

// The answer is only logged. For bufferSize, 5 is sent as 5, while -1 becomes
// 18446744073709551615, the largest 64-bit unsigned value.
void TavrixPointcloudContext::editCameraTiming(bool timeSwitchingEnabled, int interval,
                                               int bufferSize)
{
    if (editRefused("PTZ Time Switching"))
        return;
    // A negative size reaches the server sign-extended, as its field is unsigned.
    sendJson(CommandInterfaceClientRules().to_json_EditCameraTiming(
                 timeSwitchingEnabled, interval,
                 static_cast<std::uint64_t>(static_cast<std::int64_t>(bufferSize))),
             guardedReply([](TavrixPointcloudContext&, const QString& reply, bool error) {
                 qInfo() << "EditCameraTiming()" << reply << "error ==" << error;
             }));
}

// The reply goes out unparsed, so the listener reads the values from the JSON text.
void TavrixPointcloudContext::getCameraTiming()
{
    sendJson(CommandInterfaceClientRules().to_json_GetCameraTiming(),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool) {
                 Q_EMIT context.cameraTimingReceived(reply);
             }));
}

// dead_time and class_type are widened to signed 64 bits and then made unsigned, as with the
// buffer size in editCameraTiming(): 0 and above stay as they are, and a negative value wraps to a
// very large one.
void TavrixPointcloudContext::editObjectStitchingParams(float dist, int dead_time,
                                                        bool add_dead_object, int class_type)
{
    if (editRefused("Object Stitching Parameters"))
        return;
    sendJson(CommandInterfaceClientRules().to_json_EditObjectStitchingParams(
                 dist, static_cast<std::uint64_t>(static_cast<std::int64_t>(dead_time)),
                 add_dead_object,
                 static_cast<std::uint64_t>(static_cast<std::int64_t>(class_type))),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool error) {
                 qInfo() << "EditObjectStitchingParam()" << reply << "error ==" << error;
                 // The flag is inverted on the way out: the server reports an error, the signal
                 // reports success.
                 Q_EMIT context.editObjectStitchingComplete(!error);
             }));
}

// Like the camera timing query, this passes the text on as received, also when the server reports
// an error.
void TavrixPointcloudContext::getObjectStitchingParams()
{
    sendJson(CommandInterfaceClientRules().to_json_GetObjectStitchingParams(),
             guardedReply([](TavrixPointcloudContext& context, const QString& reply, bool) {
                 Q_EMIT context.objectStitchingParamReceived(reply);
             }));
}
