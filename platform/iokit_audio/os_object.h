// The family's object model: reference-counted objects whose class has a
// metaclass with a name, by which a driver's classes are also found when its
// module is loaded. Counts are atomic; everything else about an object is
// the business of its class.
#ifndef PLATFORM_IOKIT_AUDIO_OS_OBJECT_H_
#define PLATFORM_IOKIT_AUDIO_OS_OBJECT_H_

#include <atomic>
#include <new>

// In the public part of a class derived from OSObject.
#define IOKIT_DECLARE_CLASS(cls)               \
  static const ::iokit::OSMetaClass metaClass; \
  const ::iokit::OSMetaClass* getMetaClass() const override

// In the class's source file, at namespace scope.
#define IOKIT_DEFINE_CLASS(cls)                                             \
  const ::iokit::OSMetaClass cls::metaClass(                                \
      #cls, []() -> ::iokit::OSObject* { return new (std::nothrow) cls; }); \
  const ::iokit::OSMetaClass* cls::getMetaClass() const {                   \
    return &metaClass;                                                      \
  }

namespace iokit {

class OSObject;

// One per class, defined with IOKIT_DEFINE_CLASS. A metaclass registers its
// name while it exists (for the life of the module that defines it).
class OSMetaClass {
 public:
  using Allocator = OSObject* (*)();

  OSMetaClass(const char* className, Allocator allocator);
  ~OSMetaClass();
  OSMetaClass(const OSMetaClass&) = delete;
  OSMetaClass& operator=(const OSMetaClass&) = delete;

  const char* getClassName() const { return className_; }

  // A new object of the registered class `className` with one reference,
  // or null when no loaded module defines it.
  static OSObject* allocClassWithName(const char* className);

 private:
  const char* className_;
  Allocator allocator_;
};

// Base of every family object. Created with one reference; the last
// release() deletes it. Any thread may retain and release.
class OSObject {
 public:
  static const OSMetaClass metaClass;

  OSObject();
  OSObject(const OSObject&) = delete;
  OSObject& operator=(const OSObject&) = delete;

  virtual const OSMetaClass* getMetaClass() const;

  void retain();
  void release();
  int getRetainCount() const;

 protected:
  virtual ~OSObject();

 private:
  std::atomic<int> retainCount_;
};

// The object as a T, or null when it is null or not a T.
template <class T>
T* OSDynamicCast(OSObject* object) {
  return dynamic_cast<T*>(object);
}

// The property table handed to init(); the family keeps no properties.
class OSDictionary : public OSObject {
 public:
  IOKIT_DECLARE_CLASS(OSDictionary);

  bool initWithCapacity(unsigned capacity);
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_OS_OBJECT_H_
