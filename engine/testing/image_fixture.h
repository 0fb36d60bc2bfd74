#pragma once
// A guest thread on the game's image: its descriptor, its range committed, image data
// planted from declarative rows, fakes at the faked functions' table addresses (others
// at the test stand-ins), calls checked against the symbol table's shapes with the
// callee-saved registers poisoned, and bodies run under both x87 precision settings. Typed
// fakes (engine/testing/fake.h) are placed in the running fixture; those of its own methods it
// keeps until TearDown.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "engine/testing/fake.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::game {
struct Symbol;
}

namespace qv::testing {

constexpr uint32_t kGameCodeStart = 0x11000;
constexpr uint32_t kGameCodeEnd = 0x35DE6C;
static_assert(kGameCodeEnd <= dispatch::kStandInBase, "stand-ins lie above the game's code");

// The game's image descriptor; it has no resume points of its own in tests.
const dispatch::Image& GameImage();

// A value of the image: the bytes at an address.
struct ImageDatum {
  uint32_t address;
  std::vector<uint8_t> bytes;
};
ImageDatum ImageWord(uint32_t address, uint32_t value);
ImageDatum ImageWords(uint32_t address, std::initializer_list<uint32_t> values);

// What every image fixture plants: the error module's offset word holds 0x154, the first
// registration's offset (the engine-globals registry's base size covers the fields to
// +0x150), the error slot there holds no error, the engine-globals registry has that
// base size and no plugin, and the frame, camera, raster, image, texture and dictionary
// registries have their records' base sizes, 164, 392, 52, 28, 88 and 24, and no plugin.
constexpr uint32_t kFrameBaseSize = 164;
constexpr uint32_t kCameraBaseSize = 392;
constexpr uint32_t kRasterBaseSize = 52;
constexpr uint32_t kImageBaseSize = 28;
constexpr uint32_t kTextureBaseSize = 88;
constexpr uint32_t kTexDictBaseSize = 24;
std::span<const ImageDatum> BaseImageData();

// A function's table row by its canonical name, the one lookup by name of the tests (null
// and a failure for a name the table does not hold), and its address (0 for such a name).
const game::Symbol* SymbolRowNamed(std::string_view name);
uint32_t SymbolNamed(std::string_view name);

class ImageFixture : public GuestFixture {
 public:
  // The fixture of the running test, in which typed fakes are placed.
  static ImageFixture& Running();
  // Lets the running test place fakes at an entry that no row of the symbol table holds (a
  // method planted in a vtable of the test's, a guest address of its own); gives the entry,
  // so that it marks the entry where a fake is given it: `Fake<u32(u32)> f(Stray(0x1234), body)`.
  uint32_t MarkStray(uint32_t entry);

 protected:
  ImageFixture();
  void SetUp() override;
  void TearDown() override;

  // Typed fakes kept until TearDown, of a body or of a method of the fixture (its
  // parameters after an optional Env& the guest function's): at the entry, taken over, or at
  // the next test stand-in; each gives its address.
  template <class Signature, Convention C = Convention::kCdecl, class F>
  uint32_t FakeAt(uint32_t entry, F body) {
    return kept_fakes_.At<Signature, C>(entry, std::move(body));
  }
  template <class Row, class F>
  requires requires { typename detail::RowFakeOf<Row>; }
  uint32_t FakeAt(const Row& row, F body) { return kept_fakes_.At(row, std::move(body)); }
  template <class Signature, Convention C = Convention::kCdecl, class F>
  uint32_t AddFake(F body) {
    return kept_fakes_.Add<Signature, C>(std::move(body));
  }
  template <Convention C = Convention::kCdecl, class M>
  uint32_t FakeMethodAt(uint32_t entry, M method) {
    return kept_fakes_.MethodAt<C>(entry, Self<M>(), method);
  }
  template <Convention C = Convention::kCdecl, class M>
  uint32_t FakeMethod(M method) {
    return kept_fakes_.Method<C>(Self<M>(), method);
  }
  // The same with a method of another object of the test's, which outlives the fake.
  template <Convention C = Convention::kCdecl, class T, class M>
  uint32_t FakeMethodAt(uint32_t entry, T* object, M method) {
    return kept_fakes_.MethodAt<C>(entry, object, method);
  }
  template <Convention C = Convention::kCdecl, class T, class M>
  uint32_t FakeMethod(T* object, M method) {
    return kept_fakes_.Method<C>(object, method);
  }

  // A host function and its shape (an adapter, `Cdecl<F>`, gives its own) at a row's entry:
  // standing in for the function there (a replacement row, the built one kept under it), or
  // taking the entry over from every registered row and earlier fake there. Its shape must
  // be the row's as a typed fake's must, and an entry that no row holds fails the test too. A
  // function that has no row is given by its typed constant (`d3d::kAddDeviceReference`),
  // whose type then gives the shape to fit.
  template <class Adapter>
  requires requires { Adapter::kShape; }
  void InstallFakeAt(uint32_t entry, const Adapter&) {
    InstallFakeAt(entry, &Adapter::Call, Adapter::kShape);
  }
  template <class Adapter>
  requires requires { Adapter::kShape; }
  void InstallFakeOver(uint32_t entry, const Adapter&) {
    InstallFakeOver(entry, &Adapter::Call, Adapter::kShape);
  }
  // An adapter at the next test stand-in, as the guest function word that names it: it is
  // stored only in a typed word (a record's callback field, `GuestFn<S, C>`, by assignment or
  // `.As<Slot>()`) whose callers call a function of its shape, and a word of another shape
  // does not compile. A host function of no shape of its own is installed as a plain address.
  template <class Adapter>
  requires requires { Adapter::kShape; }
  FakeWord<Adapter> InstallFake(const Adapter&) {
    return {GuestFixture::InstallFake(&Adapter::Call)};
  }
  using GuestFixture::InstallFake;
  template <class S, Convention C, class Adapter>
  requires requires { Adapter::kShape; }
  void InstallFakeAt(GuestFn<S, C> function, const Adapter&) {
    ExpectFakeFitsEntry(function.address, Adapter::kShape, detail::ShapeOf<S, C>::kShape);
    InstallUncheckedFakeAt(function.address, &Adapter::Call);
  }
  void InstallFakeAt(uint32_t entry, HostFunction function, const CallShape& shape);
  void InstallFakeOver(uint32_t entry, HostFunction function, const CallShape& shape);

  void PlantImageData(std::span<const ImageDatum> data);
  // Makes this the running fixture again, where several live on the one guest space (the
  // fuzz targets' served fixtures) and this one's state has been put back.
  void BecomeRunning();

  // The lookup by name, for the fixtures and their tests.
  static uint32_t SymbolNamed(std::string_view name) { return testing::SymbolNamed(name); }
  // A call at a function's table address with the table's shape.
  CallResult CallSymbol(uint32_t address, const std::vector<uint32_t>& stack_words);

  // The body under the x87 control word 0x27F, then under precision control 0.
  void ForEachPrecision(const std::function<void()>& body);
  // The x87 precision control set to single (0) or double (2), the rest of the word kept.
  void SetPrecisionSingle(bool single);

 private:
  friend uint32_t detail::PlaceFake(HostFunction function, std::optional<uint32_t> entry,
                                    const CallShape& shape);

  // Installs a typed fake at the entry, taking it over, or at the next test stand-in; gives
  // its address. At an entry it must have the shape of the row there; an entry that no row
  // holds fails unless the test marked it stray.
  uint32_t PlaceFake(HostFunction function, std::optional<uint32_t> entry, const CallShape& shape);
  // Fails unless the fake's shape is the row's at the entry; where no row holds the entry,
  // unless it is `typed`, the shape of the function's constant, or the test marked it stray.
  void ExpectFakeFitsEntry(uint32_t entry, const CallShape& fake,
                           std::optional<CallShape> typed = std::nullopt);

  template <class M>
  auto* Self() {
    return static_cast<typename detail::MethodFake<M>::Object*>(this);
  }

  FakeSet kept_fakes_;
  std::set<uint32_t> stray_entries_;
};

// The entry, marked stray in the running image fixture (ImageFixture::MarkStray).
inline uint32_t Stray(uint32_t entry) {
  return ImageFixture::Running().MarkStray(entry);
}

}  // namespace qv::testing
