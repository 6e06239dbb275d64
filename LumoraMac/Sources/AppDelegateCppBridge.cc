/*
 * Passes each notification on with its arguments unchanged. Each call reaches the delegate inside
 * the sender's own call and returns once the handler has; nothing is queued, filtered or
 * remembered here, so the order of arrival is kept.
 */
#include "LumoraMac/Sources/AppDelegateCppBridge.h"

#include "LumoraMac/Sources/LumoraMacAppDelegate.h"

void AppDelegateCppBridge::transportDidStartListening(
    transport::Transport* transport) {
  // delegate_ is not tested for null here or below, so the bridge needs a delegate that outlives
  // the last notification.
  delegate_->transportDidStartListening(transport);
}

void AppDelegateCppBridge::transportDidStopListening(
    transport::Transport* transport) {
  delegate_->transportDidStopListening(transport);
}

void AppDelegateCppBridge::transportDidConnect(
    transport::Transport* transport) {
  delegate_->transportDidConnect(transport);
}

void AppDelegateCppBridge::transportDidDisconnect(
    transport::Transport* transport) {
  delegate_->transportDidDisconnect(transport);
}

void AppDelegateCppBridge::authComponentDidReceiveAuthData(
    component::AuthComponent* sender,
    const component::AuthData& data) {
  delegate_->authComponentDidReceiveAuthData(sender, data);
}

void AppDelegateCppBridge::authComponentDidAccept(
    component::AuthComponent* sender) {
  delegate_->authComponentDidAccept(sender);
}

void AppDelegateCppBridge::authComponentDidReject(
    component::AuthComponent* sender) {
  delegate_->authComponentDidReject(sender);
}

void AppDelegateCppBridge::videoComponentHasFrame(
    component::VideoComponent* sender,
    const component::VideoFrameData& frame) {
  // The handler runs within the video component's call, so slow work in it holds that component
  // up.
  delegate_->videoComponentHasFrame(sender, frame);
}

void AppDelegateCppBridge::actionComponentDidReceiveAction(
    component::ActionComponent* sender,
    unsigned int action) {
  // The number is passed on as it came, with no range check.
  delegate_->actionComponentDidReceiveAction(sender, action);
}

void AppDelegateCppBridge::effectsManagerHasFrame(
    component::EffectsManager* sender,
    const component::VideoFrameData& frame) {
  delegate_->effectsManagerHasFrame(sender, frame);
}
