/*
 * Counts references to objects and lets a class be made from its name. Each metaclass registers
 * its allocator when constructed and takes it back when destroyed, all under one registry lock.
 */
#include "platform/iokit_audio/os_object.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/iokit_audio/io_log.h"

namespace iokit {

namespace {

struct ClassRegistry {
  std::mutex lock;
  std::map<std::string, OSMetaClass::Allocator> allocators;
};

// Never destroyed: metaclasses of modules unloaded at exit still unregister.
ClassRegistry& Registry() {
  // Made on first use, so static metaclasses can register in whatever order they are constructed.
  static ClassRegistry* registry = new ClassRegistry;
  return *registry;
}

}  // namespace

OSMetaClass::OSMetaClass(const char* className, Allocator allocator)
    : className_(className), allocator_(allocator) {
  ClassRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  // emplace leaves an existing entry alone. The warning is logged with the registry locked, so a
  // log sink must not look up classes.
  if (!registry.allocators.emplace(className, allocator).second)
    IOLog("OSMetaClass: class %s is defined twice; the first one is used",
          className);
}

OSMetaClass::~OSMetaClass() {
  ClassRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto it = registry.allocators.find(className_);
  // The allocator is compared too, so a duplicate that was never registered does not remove the
  // first one's entry.
  if (it != registry.allocators.end() && it->second == allocator_)
    registry.allocators.erase(it);
}

OSObject* OSMetaClass::allocClassWithName(const char* className) {
  Allocator allocator = nullptr;
  {
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto it = registry.allocators.find(className);
    if (it != registry.allocators.end())
      allocator = it->second;
  }
  // Called after the lock is dropped, so a constructor may use the registry itself.
  return allocator ? allocator() : nullptr;
}

const OSMetaClass OSObject::metaClass("OSObject", []() -> OSObject* {
  return new (std::nothrow) OSObject;
});

// The creator owns the first reference.
OSObject::OSObject() : retainCount_(1) {}

OSObject::~OSObject() = default;

const OSMetaClass* OSObject::getMetaClass() const {
  return &metaClass;
}

void OSObject::retain() {
  retainCount_.fetch_add(1, std::memory_order_relaxed);
}

void OSObject::release() {
  // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
  // ordering makes other threads' earlier writes visible before the delete.
  if (retainCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

int OSObject::getRetainCount() const {
  return retainCount_.load(std::memory_order_relaxed);
}

IOKIT_DEFINE_CLASS(OSDictionary)

bool OSDictionary::initWithCapacity(unsigned) {
  return true;
}

}  // namespace iokit
