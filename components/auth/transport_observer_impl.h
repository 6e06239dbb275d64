// The base of every host component: an observer of the host transport bound
// to one component id, the message id under which the transport routes the
// component's messages. It registers itself with the transport for its
// lifetime. Main run loop only.
#ifndef COMPONENTS_AUTH_TRANSPORT_OBSERVER_IMPL_H_
#define COMPONENTS_AUTH_TRANSPORT_OBSERVER_IMPL_H_

#include "transport/transport.h"

namespace component {

class TransportObserverImpl : public transport::Transport::Observer {
 public:
  // |transport| outlives the component.
  TransportObserverImpl(transport::Transport* transport, unsigned int msg_id);
  ~TransportObserverImpl() override;
  TransportObserverImpl(const TransportObserverImpl&) = delete;
  TransportObserverImpl& operator=(const TransportObserverImpl&) = delete;

  unsigned int msg_id() const override { return msg_id_; }

 protected:
  transport::Transport* transport() const { return transport_; }

 private:
  const unsigned int msg_id_;
  transport::Transport* const transport_;
};

}  // namespace component

#endif  // COMPONENTS_AUTH_TRANSPORT_OBSERVER_IMPL_H_
