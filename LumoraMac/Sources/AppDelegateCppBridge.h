// Joins the host's components to the application delegate: one object
// that observes the transport and the authorisation, video and action
// components and forwards each notification, synchronously, to the
// delegate's handler of the same name. It is the transport's first
// observer, so the delegate hears of a disconnection before the components
// do. Main run loop only.
//
// The phone's actions join it with the recording and snapshot commands.
#ifndef LUMORAMAC_SOURCES_APPDELEGATECPPBRIDGE_H_
#define LUMORAMAC_SOURCES_APPDELEGATECPPBRIDGE_H_

#include "components/action/action_component.h"
#include "components/auth/auth_component.h"
#include "components/recorder/effects_manager.h"
#include "components/video/host/video_component.h"
#include "transport/transport.h"

class LumoraMacAppDelegate;

class AppDelegateCppBridge : public transport::Transport::Observer,
                             public component::VideoComponent::Observer,
                             public component::AuthComponent::Observer,
                             public component::ActionComponent::Observer,
                             public component::EffectsManager::Observer {
 public:
  explicit AppDelegateCppBridge(LumoraMacAppDelegate* delegate)
      : delegate_(delegate) {}

  // transport::Transport::Observer:
  void transportDidStartListening(transport::Transport* transport) override;
  void transportDidStopListening(transport::Transport* transport) override;
  void transportDidConnect(transport::Transport* transport) override;
  void transportDidDisconnect(transport::Transport* transport) override;

  // component::AuthComponent::Observer:
  void authComponentDidReceiveAuthData(
      component::AuthComponent* sender,
      const component::AuthData& data) override;
  void authComponentDidAccept(component::AuthComponent* sender) override;
  void authComponentDidReject(component::AuthComponent* sender) override;

  // component::VideoComponent::Observer:
  void videoComponentHasFrame(component::VideoComponent* sender,
                              const component::VideoFrameData& frame) override;

  // component::ActionComponent::Observer:
  void actionComponentDidReceiveAction(component::ActionComponent* sender,
                                       unsigned int action) override;

  // component::EffectsManager::Observer (no effects manager runs here, so
  // it never comes):
  void effectsManagerHasFrame(component::EffectsManager* sender,
                              const component::VideoFrameData& frame) override;

 private:
  LumoraMacAppDelegate* const delegate_;
};

#endif  // LUMORAMAC_SOURCES_APPDELEGATECPPBRIDGE_H_
