// Settings commands of TavrixClient: template list, reads and writes by
// text or by path lists, and the creation of sensor configurations.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/CommandFailure.h"
#include "tavrix_client/GrpcClientUI.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace korvanta::tavrix {

namespace {

namespace pt = boost::property_tree;

// The order is kept, so entry i of the result is entry i of the list; setSettingsByLists relies on
// this when it pairs paths with values. The texts come out as UTF-8, and an empty list gives an
// empty vector.
std::vector<std::string> utf8List(const QStringList& list)
{
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& entry : list) {
        result.push_back(entry.toStdString());
    }
    return result;
}

// Paths are keys joined by ".".
pt::ptree::path_type settingsPath(const std::string& path)
{
    // With this separator "A.B" names child B of child A. A key that itself holds a dot cannot be
    // addressed, since each dot starts a new level.
    return pt::ptree::path_type(path, '.');
}

// "[code] message": the read and XML-write failures leave the details out.
std::string codeAndMessage(const grpc::Status& status)
{
    // Code 14 with the message "down" gives "[14] down".
    return "[" + std::to_string(static_cast<int>(status.error_code())) + "] " +
           status.error_message();
}

} // namespace

// On true the text is the JSON; on false it is the writer's error message, so a caller must look
// at the result before it uses the text. settingsReadCallbacks logs that message and clears it
// before it answers.
bool TavrixClient::settingsToJsonText(const pt::ptree& tree, QString& text)
{
    std::ostringstream out;
    try {
        // The writer throws for a tree that JSON cannot express, such as a node with both a value
        // and children. Tree values are plain strings and are written in quotes, so a 5 in the
        // reply appears as "5".
        pt::write_json(out, tree, false);
    } catch (const pt::json_parser_error& error) {
        text = QString::fromStdString(error.message());
        return false;
    }
    std::string json = out.str();
    // The writer ends even its compact form with a line break.
    while (!json.empty() && (json.back() == '\n' || json.back() == '\r')) {
        json.pop_back();
    }
    text = QString::fromStdString(json);
    return true;
}

// This only checks the connection and queues doGetSettingsList, so it returns before the request
// is made. The names arrive later through templateListChanged.
void TavrixClient::getConfigList()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::getConfigList")) {
        return;
    }
    // Qt looks the method up by this text at run time. Renaming the method without changing the
    // text still compiles, and the call then fails with no more than a Qt warning.
    QMetaObject::invokeMethod(this, "doGetSettingsList", Qt::QueuedConnection);
}

void TavrixClient::getJsonSettings(QString stringified_settings)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::getJsonSettings")) {
        return;
    }
    // doGetJsonSettings has two overloads, and the Q_ARG type picks between them: QString selects
    // the text form, QStringList would select the path form.
    QMetaObject::invokeMethod(this, "doGetJsonSettings", Qt::QueuedConnection,
                              Q_ARG(QString, stringified_settings));
}

void TavrixClient::setJsonSettings(QString json_settings)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::setJsonSettings")) {
        return;
    }
    // Here too the QString argument selects the one-text overload of doSetJsonSettings; the other
    // one takes two string lists.
    QMetaObject::invokeMethod(this, "doSetJsonSettings", Qt::QueuedConnection,
                              Q_ARG(QString, json_settings));
}

void TavrixClient::addSingleSensorSettings(QString settings_template_name, QString sensor_name,
                                           QString sensor_ip, QString sensor_model,
                                           QString multicast_ip)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::addSingleSensorSettings")) {
        return;
    }
    // The arguments are copied into the queued event and matched by type and position. All five
    // are strings, so two exchanged ones would go unnoticed: keep the order of
    // doAddSingleSensorSettings.
    QMetaObject::invokeMethod(this, "doAddSingleSensorSettings", Qt::QueuedConnection,
                              Q_ARG(QString, settings_template_name), Q_ARG(QString, sensor_name),
                              Q_ARG(QString, sensor_ip), Q_ARG(QString, sensor_model),
                              Q_ARG(QString, multicast_ip));
}

void TavrixClient::addMultiSensorSettings(QString settings_template_name, QStringList lidars_to_use,
                                          QString calibration_file_path,
                                          QString pelsan_settings_file_path,
                                          QString world_lidar_name, bool keep_location_settings,
                                          bool keep_camera_calibration)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::addMultiSensorSettings")) {
        return;
    }
    // Qt already knows QString, QStringList and bool by name, so they can travel in a queued call
    // without registration. A new argument of another type would first have to be registered under
    // the name given in Q_ARG.
    QMetaObject::invokeMethod(
        this, "doAddMultiSensorSettings", Qt::QueuedConnection,
        Q_ARG(QString, settings_template_name), Q_ARG(QStringList, lidars_to_use),
        Q_ARG(QString, calibration_file_path), Q_ARG(QString, pelsan_settings_file_path),
        Q_ARG(QString, world_lidar_name), Q_ARG(bool, keep_location_settings),
        Q_ARG(bool, keep_camera_calibration));
}

void TavrixClient::doGetSettingsList()
{
    transport->requestSettingsList(
        [this](const std::vector<std::string>& names) {
            // The reply may come after the client has stopped, so the flag is tested when the
            // callback runs and not when the request is made. The other callbacks follow the same
            // rule.
            if (!running) {
                return;
            }
            QStringList list;
            for (const std::string& name : names) {
                list.append(QString::fromStdString(name));
            }
            Q_EMIT templateListChanged(list);
        },
        [this](const grpc::Status& status) {
            // A failure is only logged. templateListChanged is not emitted then, so listeners keep
            // the list they had.
            if (running && status.error_code() != grpc::StatusCode::OK) {
                logger.warnStream() << grpcStatusText(status);
            }
        });
}

// Reads answer with the reply text, or with an empty text after a warning
// line when the call failed or the reply tree has no JSON form.
TavrixClient::SettingsReadCallbacks
TavrixClient::settingsReadCallbacks(void (TavrixClient::*completed)(QString))
{
    // Both callbacks answer through the one signal passed in, which lets the JSON and XML reads
    // share this code. They capture a bare this, so the client must outlive them.
    SettingsReadCallbacks callbacks;
    callbacks.reply = [this, completed](const pt::ptree& tree) {
        if (!running) {
            return;
        }
        QString text;
        if (!settingsToJsonText(tree, text)) {
            logger.warnStream() << "Settings reply has no JSON form: " << text.toStdString();
            // The text holds the error message at this point. Without the clear, the listener
            // would receive it as if it were settings.
            text.clear();
        }
        // Q_EMIT expands to nothing, so this is a plain call through the member pointer, and the
        // brackets around this->*completed are required by operator precedence.
        Q_EMIT(this->*completed)(text);
    };
    callbacks.error = [this, completed](const grpc::Status& status) {
        if (!running) {
            return;
        }
        logger.warnStream() << codeAndMessage(status);
        // The empty text is the only sign of failure the listener gets; the code and message go to
        // the log alone.
        Q_EMIT(this->*completed)(QString());
    };
    return callbacks;
}

void TavrixClient::doGetJsonSettings(QString stringified_settings)
{
    std::string text = stringified_settings.toStdString();
    if (text.empty()) {
        // The value must be some JSON literal, or the request would read {"Settings":} and not
        // parse. An empty text therefore becomes a string of one blank, giving {"Settings":" "},
        // the same request that getSettingsByPaths builds for an empty path list.
        text = "\" \"";
    }
    const auto callbacks = settingsReadCallbacks(&TavrixClient::getJsonSettingsCompleted);
    transport->requestGetSettings("{\"Settings\":" + text + "}", protobuf::JSON_FORMAT,
                                  callbacks.reply, callbacks.error);
}

void TavrixClient::doGetJsonSettings(QStringList json_setting_paths)
{
    getSettingsByPaths(json_setting_paths, true);
}

void TavrixClient::doGetXmlSettings(QStringList xml_setting_paths)
{
    getSettingsByPaths(xml_setting_paths, false);
}

void TavrixClient::getSettingsByPaths(const QStringList& paths, bool json)
{
    pt::ptree request;
    if (paths.isEmpty()) {
        // The node gets a single blank as its value and no children, matching what the text form
        // of the read sends when it has nothing to ask for.
        request.put_child("Settings", pt::ptree(" "));
    } else {
        pt::ptree settings;
        for (const std::string& path : utf8List(paths)) {
            // Only the shape of the tree matters here: the paths "a.b" and "a.c" give one node a
            // with the two empty children b and c. put reuses nodes that exist, so a path listed
            // twice appears once.
            settings.put(settingsPath(path), std::string());
        }
        request.add_child("Settings", settings);
    }
    // The chosen signal and the format in the request below both follow from json and must agree,
    // or the text would reach listeners of the other kind.
    const auto callbacks = settingsReadCallbacks(json ? &TavrixClient::getJsonSettingsCompleted
                                                      : &TavrixClient::getXmlSettingsCompleted);
    transport->requestGetSettings(request, json ? protobuf::JSON_FORMAT : protobuf::XML_FORMAT,
                                  callbacks.reply, callbacks.error);
}

void TavrixClient::doSetJsonSettings(QString json_settings)
{
    // An empty text is sent as it is: the caller's text is not checked.
    transport->requestSetSettings(
        "{\"Settings\":" + json_settings.toStdString() + "}", protobuf::JSON_FORMAT,
        [this](bool result) {
            if (running) {
                // The result is the server's own answer, so false can arrive here with an empty
                // error text. Failures of the call itself take the other callback and carry a
                // message.
                Q_EMIT setJsonSettingsCompleted(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            // The signal goes out before the failure message, so whoever waits for this write has
            // its answer first. Any status that arrives here counts as a failure, with no
            // exception for OK.
            Q_EMIT setJsonSettingsCompleted(false, statusMessage(status));
            postCommandFailure(this, 2, "Settings Error", status);
        });
}

void TavrixClient::doSetJsonSettings(QStringList json_setting_paths,
                                     QStringList json_setting_values)
{
    setSettingsByLists(json_setting_paths, json_setting_values, true);
}

void TavrixClient::doSetXmlSettings(QStringList xml_setting_paths, QStringList xml_setting_values)
{
    setSettingsByLists(xml_setting_paths, xml_setting_values, false);
}

void TavrixClient::setSettingsByLists(const QStringList& paths, const QStringList& values,
                                      bool json)
{
    // Each path needs a value, and the loop below indexes the values by path. Three paths with two
    // values are refused before anything is sent; two paths with three values pass, and the third
    // value is ignored.
    if (values.size() < paths.size()) {
        const QString error = QString("Settings not sent: %1 setting paths but only %2 values")
                                  .arg(paths.size())
                                  .arg(values.size());
        logger.warnStream() << error.toStdString();
        // The refusal answers through the same signal as a sent request, so the caller gets a
        // completion either way. No failure message is posted for it.
        if (json) {
            Q_EMIT setJsonSettingsCompleted(false, error);
        } else {
            Q_EMIT setXmlSettingsCompleted(false, error);
        }
        return;
    }
    const std::vector<std::string> pathTexts = utf8List(paths);
    const std::vector<std::string> valueTexts = utf8List(values);
    pt::ptree settings;
    for (std::size_t i = 0; i < pathTexts.size(); ++i) {
        // put creates missing levels and overwrites an existing value, so a path given twice is
        // sent once, with its last value.
        settings.put(settingsPath(pathTexts[i]), valueTexts[i]);
    }
    pt::ptree request;
    request.add_child("Settings", settings);
    // Both writes go as XML, the JSON one included: the server reads the
    // tree the same way either way.
    transport->requestSetSettings(
        request, protobuf::XML_FORMAT,
        [this, json](bool result) {
            if (!running) {
                return;
            }
            if (json) {
                Q_EMIT setJsonSettingsCompleted(result, QString());
            } else {
                Q_EMIT setXmlSettingsCompleted(result, QString());
            }
        },
        [this, json](const grpc::Status& status) {
            if (!running) {
                return;
            }
            // The two kinds report differently: a failed JSON write posts a failure message, while
            // a failed XML write leaves a warning in the log. Both complete with false and the
            // status text.
            if (json) {
                Q_EMIT setJsonSettingsCompleted(false, statusMessage(status));
                postCommandFailure(this, 2, "Settings Error", status);
            } else {
                logger.warnStream() << codeAndMessage(status);
                Q_EMIT setXmlSettingsCompleted(false, statusMessage(status));
            }
        });
}

void TavrixClient::doAddSingleSensorSettings(QString settings_template_name, QString sensor_name,
                                             QString sensor_ip, QString sensor_model,
                                             QString multicast_ip)
{
    logger.infoStream() << "Adding single sensor of model " << sensor_model.toStdString()
                        << " and Multicast IP as: " << multicast_ip.toStdString();
    // The leading true marks a single sensor, and the arguments that belong to the multi-sensor
    // form stay empty or false. The multicast address goes before the model here, the reverse of
    // this method's own parameters, and the compiler would not notice a swap.
    transport->requestAddSettings(
        true, sensor_name.toStdString(), sensor_ip.toStdString(), multicast_ip.toStdString(),
        sensor_model.toStdString(), settings_template_name.toStdString(), {}, std::string(),
        std::string(), std::string(), false, false,
        [this](bool result) {
            if (running) {
                Q_EMIT addSingleSensorSettingsCompleted(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            // An OK status in the error callback is dropped without a signal, unlike in the
            // settings writes above.
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            logger.warnStream() << grpcStatusText(status);
            Q_EMIT addSingleSensorSettingsCompleted(false, statusMessage(status));
        });
}

void TavrixClient::doAddMultiSensorSettings(QString settings_template_name,
                                            QStringList lidars_to_use,
                                            QString calibration_file_path,
                                            QString pelsan_settings_file_path,
                                            QString world_lidar_name, bool keep_location_settings,
                                            bool keep_camera_calibration)
{
    // The leading false selects the multi-sensor form, so the four texts describing one sensor are
    // left empty. From the template name on, the arguments follow the order of this method's
    // parameters.
    transport->requestAddSettings(
        false, std::string(), std::string(), std::string(), std::string(),
        settings_template_name.toStdString(), utf8List(lidars_to_use),
        calibration_file_path.toStdString(), pelsan_settings_file_path.toStdString(),
        world_lidar_name.toStdString(), keep_location_settings, keep_camera_calibration,
        [this](bool result) {
            // Success and failure use a signal of their own, apart from the single-sensor one, so
            // listeners can tell which of the two requests was answered.
            if (running) {
                Q_EMIT addMultiSensorSettingsCompleted(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            logger.warnStream() << grpcStatusText(status);
            Q_EMIT addMultiSensorSettingsCompleted(false, statusMessage(status));
        });
}

} // namespace korvanta::tavrix
