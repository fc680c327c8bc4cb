// The class descriptor of HairQuObject; objects of the class are created only by the plug-in
// itself (the pre-render handler), so the class is not public.
#pragma once

#include "platform/maxsdk/MaxClassDesc.h"

class HairQuObjectDesc : public ClassDesc2 {
public:
    int IsPublic() override;
    void* Create(BOOL loading = FALSE) override;
    const char* ClassName() override;
    SClass_ID SuperClassID() override;
    Class_ID ClassID() override;
    const char* Category() override;
    const char* InternalName() override;
    HINSTANCE HInstance() override;
};

// The library's one descriptor, created on first use and destroyed when the library unloads.
HairQuObjectDesc* hairQuObjectDesc();
