/*
 * Describes the HairQuObject class to the package and makes its instances. The superclass ID and
 * class ID answered here are the pair that the pre-render handler passes to CreateInstance, so
 * both sides must change together.
 */
#include "max/hairobject/HairQuObjectDesc.h"

#include "max/hairobject/HairIds.h"
#include "max/hairobject/HairQuObject.h"
#include "max/hairobject/ResourceStrings.h"

int HairQuObjectDesc::IsPublic() { return 0; }
// The package takes what Create answers for an Object.
void* HairQuObjectDesc::Create(BOOL) { return static_cast<Object*>(new HairQuObject); }
const char* HairQuObjectDesc::ClassName() { return loadResourceString(IDS_CLASS_NAME); }
SClass_ID HairQuObjectDesc::SuperClassID() { return GEOMOBJECT_CLASS_ID; }
Class_ID HairQuObjectDesc::ClassID() { return HAIR_QU_OBJECT_CLASS_ID; }
const char* HairQuObjectDesc::Category() { return ""; }
const char* HairQuObjectDesc::InternalName() { return "HairQuObject"; }
HINSTANCE HairQuObjectDesc::HInstance() { return moduleInstance(); }

// Callers get the address of a static and must not delete it.
HairQuObjectDesc* hairQuObjectDesc() {
    static HairQuObjectDesc desc;
    return &desc;
}
