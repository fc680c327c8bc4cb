// Class descriptors of the SDK stand-in: what the package asks of a plug-in class.
#pragma once

#include "platform/maxsdk/MaxObjects.h"

class MAXSDK_API ClassDesc : public MaxHeapOperators {
public:
    virtual ~ClassDesc();
    virtual int IsPublic() = 0;
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const char* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    virtual const char* InternalName();
    virtual HINSTANCE HInstance();
    virtual int NumParamBlockDescs();
};

class MAXSDK_API ClassDesc2 : public ClassDesc {};
