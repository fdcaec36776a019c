// Reads arbitrary text as the description of a form shaped like noiseframe's
// (an image, a close button, a frame button, two handlers). Whatever goes
// wrong must come out as the library's Exception; a form that reads is shown
// and painted once, then freed without leaving a GDI object behind.
#include <vcl.h>

#include "win32/testing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Fontconfig keeps a few allocations of its own for the whole process.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* owner) : TForm(owner) {}
    TBitBtn* BitBtn1 = nullptr;
    TImage* Image1 = nullptr;
    TButton* Button2 = nullptr;
    int created = 0;
    void FormCreate(TObject*) { ++created; }
    void Button2Click(TObject*) {}
};

template <class T, T* TForm1::*member>
bool set_field(TComponent* root, TComponent* value) {
    auto* typed = dynamic_cast<T*>(value);
    if (value && !typed) return false;
    static_cast<TForm1*>(root)->*member = typed;
    return true;
}

const TMetaClass meta_TForm1(
    "TForm1", [](TComponent* owner) -> TComponent* { return new TForm1(owner); },
    {
        {"BitBtn1", "TBitBtn", set_field<TBitBtn, &TForm1::BitBtn1>},
        {"Image1", "TImage", set_field<TImage, &TForm1::Image1>},
        {"Button2", "TButton", set_field<TButton, &TForm1::Button2>},
    },
    {
        {"FormCreate", [](TComponent* root) { return TNotifyEvent(static_cast<TForm1*>(root), &TForm1::FormCreate); }},
        {"Button2Click",
         [](TComponent* root) { return TNotifyEvent(static_cast<TForm1*>(root), &TForm1::Button2Click); }},
    });

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    win32::testing::use_headless(1024, 768);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int before = win32::testing::gdi_counts().total();
    TMetaClass* meta = FindMetaClass("TForm1");
    auto* form = static_cast<TForm1*>(meta->Create(Application));
    try {
        form->ReadDescriptionText(meta, text);
        if (!form->HandleAllocated()) std::abort();
        form->Show();
        Application->ProcessMessages();
    } catch (const Exception&) {}
    delete form;
    Application->ProcessMessages();
    if (win32::testing::gdi_counts().total() != before) std::abort();  // a GDI object leaked
    return 0;
}
