// A form class for the tests: published components and handlers that record
// what happened to them.
#ifndef ProbeFormH
#define ProbeFormH

#include <vcl.h>

#include <string>
#include <vector>

class TProbeForm : public TForm {
    __published : TButton* OkButton;
    TBitBtn* CloseButton; /* a bkClose button */
    TImage* Picture1;
    TButton *FailButton, *OtherButton;
    void __fastcall FormCreate(TObject* Sender);
    void __fastcall OkClick(TObject* Sender);
    void __fastcall FailClick(TObject* Sender);

public:
    __fastcall TProbeForm(TComponent* Owner);
    std::vector<std::string> log;
};

// What FormCreate does besides logging: throw this message when not empty.
extern std::string probeCreateFailure;

#endif
