/*
 * Creates the board first, then calls each getInstance only to construct its singleton, before the
 * QML types are registered.
 */
#include "app/ClientObjects.h"

#include "messages/StatusBarMessageModel.h"
#include "qml/QmlRegistration.h"
#include "settings/TavrixVisualizerSettings.h"

ClientObjects::ClientObjects() : board_(std::make_unique<korvanta::tavrix::messaging::UiMsgBoard>())
{
    korvanta::TavrixVisualizerSettings::getInstance();
    StatusBarMessageModel::getInstance();
    registerQmlTypes();
}

ClientObjects::~ClientObjects() = default;
