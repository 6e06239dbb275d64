/*
 * Forwards each LockImpl call to one pthread mutex with default attributes, which lives as long as
 * the object.
 */
#include "base/lock_impl.h"

LockImpl::LockImpl() {
  pthread_mutex_init(&os_lock_, nullptr);
}

LockImpl::~LockImpl() {
  pthread_mutex_destroy(&os_lock_);
}

bool LockImpl::Try() {
  return pthread_mutex_trylock(&os_lock_) == 0;
}

void LockImpl::Lock() {
  pthread_mutex_lock(&os_lock_);
}

void LockImpl::Unlock() {
  pthread_mutex_unlock(&os_lock_);
}
