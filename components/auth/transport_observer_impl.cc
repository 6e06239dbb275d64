/*
 * Adding the observer in the base constructor and removing it in the base destructor keeps derived
 * parts within the registered span.
 */
#include "components/auth/transport_observer_impl.h"

namespace component {

TransportObserverImpl::TransportObserverImpl(transport::Transport* transport,
                                             unsigned int msg_id)
    : msg_id_(msg_id), transport_(transport) {
  transport_->AddObserver(this);
}

TransportObserverImpl::~TransportObserverImpl() {
  transport_->RemoveObserver(this);
}

}  // namespace component
