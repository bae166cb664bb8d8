// The reader's calls by slot number, as a COM client reaches them through the
// vtable without our header: every call the converter makes at the position
// the converter uses, and E_NOTIMPL from every slot it never calls. Also the
// module's lock count as objects come and go.
#include "gamlreader/reader_support.h"

namespace readertest {
namespace {

// Calls slot `slot` of `object` with `arguments`: a member function of our
// interfaces is a function that takes the object first.
template <class... Arguments>
HRESULT call(void* object, int slot, Arguments... arguments) {
  using Function = HRESULT (*)(void*, Arguments...);
  // The first word of a COM object points to its vtable, and `slot` indexes that table. Slots 0 to
  // 2 are IUnknown's and 3 to 6 IDispatch's, so 7 is the first method of the object's own
  // interface.
  void** table = *static_cast<void***>(object);
  // The arguments are passed by value exactly as given, so their types must match the slot's
  // parameters: a VARIANT, a LONG and a BSTR differ in size and in how they are passed.
  return reinterpret_cast<Function>(table[slot])(object, arguments...);
}

// Reaches Release through IUnknown, because a raw pointer from `call` has no Ref to release it.
void release(void* object) { reinterpret_cast<IUnknown*>(object)->Release(); }

// Reads a text property from the getter in `slot` and returns what `take` makes of the BSTR.
std::u16string text_at(void* object, int slot) {
  BSTR text = nullptr;
  EXPECT_EQ(call(object, slot, &text), S_OK);
  return take(text);
}

// Walks a loaded document purely by slot number: load, then a trace, its extended interfaces, a
// section, an element with its group and children, and each child's Y and X values.
TEST(Slots, TheConvertersCallsAnswerAtTheirPositions) {
  Ref<IGamlReader> reader;
  create_reader(&reader);
  void* object = reader.get();
  const std::string path = fixture("two_experiments.gaml");
  BSTR text = path_text(path);
  LONG flags = 2;
  // Load is slot 15 of the reader and takes the path, a VARIANT index and a pointer to a LONG. It
  // must come first, because every later call reads the loaded document.
  ASSERT_EQ(call(object, 15, text, index_variant(0), &flags), S_OK);  // load
  SysFreeString(text);

  void* traces = nullptr;
  ASSERT_EQ(call(object, 7, &traces), S_OK);
  LONG count = 0;
  ASSERT_EQ(call(traces, 9, &count), S_OK);
  EXPECT_EQ(count, 2);
  void* trace = nullptr;
  ASSERT_EQ(call(traces, 8, index_variant(0), &trace), S_OK);
  EXPECT_EQ(text_at(trace, 8), u"Sample \u00B5" u"1");
  VARIANT date;
  ASSERT_EQ(call(trace, 10, &date), S_OK);
  EXPECT_EQ(date.vt, VT_DATE);
  void* dated = nullptr;
  // QueryInterface hands back a separate reference, which must be released on its own.
  ASSERT_EQ(call(trace, 0, &IID_IGamlTrace2, &dated), S_OK);  // QueryInterface
  EXPECT_EQ(text_at(dated, 16), u"2026-11-30T14:05:00");
  release(dated);
  void* told = nullptr;
  ASSERT_EQ(call(trace, 0, &IID_IGamlTrace3, &told), S_OK);  // QueryInterface
  LONG given = 0, experiment = -1, loose_count = 0, experiment_count = 0;
  EXPECT_EQ(call(told, 17, &given), S_OK);
  EXPECT_EQ(given, 1);
  void* loose = nullptr;
  ASSERT_EQ(call(told, 18, &loose), S_OK);
  ASSERT_EQ(call(loose, 9, &loose_count), S_OK);
  EXPECT_EQ(loose_count, 2);  // "EmptyGroup" and "NoGroup"
  // A list of names comes back as one text, each name ended by a NUL and the list by one more. The
  // explicit length of 37 keeps the NULs that a plain literal would cut off: 35 characters plus 2.
  EXPECT_EQ(text_at(told, 19), std::u16string(u"peaktable of Ydata 1 of its Xdata 2\0\0", 37));
  EXPECT_EQ(call(told, 20, &experiment), S_OK);
  EXPECT_EQ(experiment, 0);
  void* experiment_parameters = nullptr;
  ASSERT_EQ(call(told, 21, &experiment_parameters), S_OK);
  ASSERT_EQ(call(experiment_parameters, 9, &experiment_count), S_OK);
  EXPECT_EQ(experiment_count, 1);  // "Operator"
  void* document_parameters = nullptr;
  ASSERT_EQ(call(told, 22, &document_parameters), S_OK);
  ASSERT_EQ(call(document_parameters, 9, &experiment_count), S_OK);
  EXPECT_EQ(experiment_count, 1);  // "Owner"
  for (void* used : {told, loose, experiment_parameters, document_parameters}) release(used);
  // The same form for two names: 10 + 1 + 7 + 1 + 1 = 20 characters.
  EXPECT_EQ(text_at(trace, 15), std::u16string(u"Bench Info\0History\0\0", 20));

  BSTR section_name = bstr(u"Bench Info");
  void* section = nullptr;
  ASSERT_EQ(call(trace, 14, section_name, &section), S_OK);
  SysFreeString(section_name);
  void* parameter = nullptr;
  ASSERT_EQ(call(section, 8, index_variant(1), &parameter), S_OK);
  EXPECT_EQ(text_at(parameter, 9), u"DetectorID");
  EXPECT_EQ(text_at(parameter, 7), u"41");

  void* elements = nullptr;
  ASSERT_EQ(call(trace, 7, &elements), S_OK);
  void* element = nullptr;
  ASSERT_EQ(call(elements, 8, index_variant(0), &element), S_OK);
  EXPECT_EQ(text_at(element, 21), std::u16string(u"Spectrum Header\0\0", 17));
  BSTR group_name = bstr(u"Spectrum Header");
  void* group = nullptr;
  ASSERT_EQ(call(element, 20, group_name, &group), S_OK);
  SysFreeString(group_name);
  ASSERT_EQ(call(group, 9, &count), S_OK);
  EXPECT_EQ(count, 1);

  void* children = nullptr;
  ASSERT_EQ(call(element, 7, &children), S_OK);
  void* child = nullptr;
  // The child list's Item takes a LONG where the other collections take a VARIANT, so the argument
  // must be a LONG for the call to match the slot.
  ASSERT_EQ(call(children, 8, LONG{0}, &child), S_OK);
  void* y_values = nullptr;
  ASSERT_EQ(call(child, 7, &y_values), S_OK);
  LONG units = 0;
  ASSERT_EQ(call(y_values, 11, &units), S_OK);
  EXPECT_EQ(units, 1);  // ABSORBANCE
  void* named = nullptr;
  ASSERT_EQ(call(y_values, 0, &IID_IGamlValues2, &named), S_OK);  // QueryInterface
  EXPECT_EQ(text_at(named, 12), u"ABSORBANCE");
  release(named);
  VARIANT values;
  ASSERT_EQ(call(y_values, 7, &values), S_OK);
  EXPECT_EQ(values.vt, VT_ARRAY | VT_R4);
  EXPECT_EQ(VariantClear(&values), S_OK);
  void* further = nullptr;
  ASSERT_EQ(call(child, 9, &further), S_OK);
  void* x_values = nullptr;
  ASSERT_EQ(call(further, 8, index_variant(0), &x_values), S_OK);
  ASSERT_EQ(call(x_values, 11, &units), S_OK);
  EXPECT_EQ(units, 61);  // WAVENUMBER

  // Every object reached through `call` carries its own reference, so each one is released here.
  for (void* used : {traces, trace, section, parameter, elements, element, group, children, child, y_values, further,
                     x_values}) {
    release(used);
  }
}

// The objects of one loaded document, each by its own interface.
struct Walked {
  // Each object is held by a Ref, so it is released when the struct is destroyed.
  Ref<IGamlReader> reader;
  Ref<IGamlCollection> traces, elements;
  Ref<IGamlTrace> trace;
  Ref<IGamlElement> element;
  Ref<IGamlChildList> children;
  Ref<IGamlChild> child;
  Ref<IGamlValues> values;
  Ref<IGamlParameter> parameter;

  // Each step needs the object from the step before it. An ASSERT that fails returns from walk at
  // once, leaving the later members empty.
  void walk() {
    create_reader(&reader);
    ASSERT_EQ(load(reader.get(), fixture("two_experiments.gaml")), S_OK);
    ASSERT_EQ(reader->get_Traces(traces.out()), S_OK);
    trace_at(reader.get(), 0, &trace);
    ASSERT_EQ(trace->get_Elements(elements.out()), S_OK);
    element_at(reader.get(), 0, 0, &element);
    ASSERT_EQ(element->get_Children(children.out()), S_OK);
    child_at(reader.get(), 0, 0, 0, &child);
    ASSERT_EQ(child->get_Values(values.out()), S_OK);
    Ref<IGamlCollection> section;
    BSTR name = bstr(u"History");
    ASSERT_EQ(trace->get_Section(name, section.out()), S_OK);
    SysFreeString(name);
    ASSERT_EQ(item(section.get(), 0, IID_IGamlParameter, &parameter), S_OK);
  }
};

// Calls every slot the converter leaves unused, with no arguments, and also the four IDispatch
// methods of each object.
TEST(Slots, EverySlotTheConverterNeverCallsAnswersNotImplemented) {
  Walked objects;
  objects.walk();
  const struct {
    void* object;
    std::vector<int> slots;
  } unused[] = {
      {objects.reader.get(), {8, 9, 10, 11, 12, 13, 14}},
      {objects.traces.get(), {7}},
      {objects.trace.get(), {9, 11, 12, 13}},
      {objects.element.get(), {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {objects.children.get(), {7}},
      {objects.child.get(), {8}},
      {objects.values.get(), {8, 9, 10}},
      {objects.parameter.get(), {8}},
  };
  for (const auto& entry : unused) {
    // Calling with no arguments works only because these methods answer E_NOTIMPL without reading
    // any of theirs.
    for (int slot : entry.slots) EXPECT_EQ(call(entry.object, slot), E_NOTIMPL) << "slot " << slot;
    // The object pointers come from interfaces that derive from IDispatch, so each one is read as
    // an IDispatch here.
    IDispatch* dispatch = static_cast<IDispatch*>(entry.object);
    UINT count = 0;
    ITypeInfo* info = nullptr;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    // The null and zero arguments are passed on purpose: the methods refuse before they use them.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_IUnknown, nullptr, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(dispatch->Invoke(0, IID_IUnknown, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  }
}

// Every getter must answer E_POINTER when its out pointer is null, including the getters of the
// extended interfaces reached through QueryInterface.
TEST(Slots, EveryCallRefusesANullOutPointer) {
  Walked objects;
  objects.walk();
  // Serves as both the section name and the group name, and is freed at the end of the test.
  BSTR name = bstr(u"History");
  EXPECT_EQ(objects.reader->get_Traces(nullptr), E_POINTER);
  EXPECT_EQ(objects.traces->Item(index_variant(0), nullptr), E_POINTER);
  EXPECT_EQ(objects.traces->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(objects.trace->get_Elements(nullptr), E_POINTER);
  EXPECT_EQ(objects.trace->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(objects.trace->get_Date(nullptr), E_POINTER);
  EXPECT_EQ(objects.trace->get_Section(name, nullptr), E_POINTER);
  EXPECT_EQ(objects.trace->get_SectionNames(nullptr), E_POINTER);
  EXPECT_EQ(objects.element->get_Children(nullptr), E_POINTER);
  EXPECT_EQ(objects.element->get_Group(name, nullptr), E_POINTER);
  EXPECT_EQ(objects.element->get_GroupNames(nullptr), E_POINTER);
  EXPECT_EQ(objects.children->Item(0, nullptr), E_POINTER);
  EXPECT_EQ(objects.child->get_Values(nullptr), E_POINTER);
  EXPECT_EQ(objects.child->get_XValues(nullptr), E_POINTER);
  EXPECT_EQ(objects.values->get_Values(nullptr), E_POINTER);
  EXPECT_EQ(objects.values->get_Units(nullptr), E_POINTER);
  Ref<IGamlValues2> named;
  ASSERT_EQ(objects.values->QueryInterface(IID_IGamlValues2, reinterpret_cast<void**>(named.out())), S_OK);
  EXPECT_EQ(named->get_UnitsName(nullptr), E_POINTER);
  Ref<IGamlTrace2> dated;
  ASSERT_EQ(objects.trace->QueryInterface(IID_IGamlTrace2, reinterpret_cast<void**>(dated.out())), S_OK);
  EXPECT_EQ(dated->get_DateText(nullptr), E_POINTER);
  Ref<IGamlTrace3> told;
  ASSERT_EQ(objects.trace->QueryInterface(IID_IGamlTrace3, reinterpret_cast<void**>(told.out())), S_OK);
  EXPECT_EQ(told->get_DateGiven(nullptr), E_POINTER);
  EXPECT_EQ(told->get_LooseParameters(nullptr), E_POINTER);
  EXPECT_EQ(told->get_PassedOver(nullptr), E_POINTER);
  EXPECT_EQ(told->get_Experiment(nullptr), E_POINTER);
  EXPECT_EQ(told->get_ExperimentParameters(nullptr), E_POINTER);
  EXPECT_EQ(told->get_DocumentParameters(nullptr), E_POINTER);
  EXPECT_EQ(objects.parameter->get_Value(nullptr), E_POINTER);
  EXPECT_EQ(objects.parameter->get_Name(nullptr), E_POINTER);
  SysFreeString(name);
}

TEST(Module, CanUnloadOnlyWhenNoObjectOrFactoryLives) {
  ASSERT_NE(module().can_unload_now, nullptr);
  // Expects no object or factory left alive by an earlier test in the same process.
  EXPECT_EQ(module().can_unload_now(), S_OK);
  {
    Walked objects;
    objects.walk();
    // A live object holds the module, so it cannot unload yet.
    EXPECT_EQ(module().can_unload_now(), S_FALSE);
    objects.reader.reset();
    objects.traces.reset();
    EXPECT_EQ(module().can_unload_now(), S_FALSE);  // the rest still use the module's code
  }
  // Leaving the scope destroys the remaining Refs, which drops the count back to zero.
  EXPECT_EQ(module().can_unload_now(), S_OK);

  // A class factory that is still held also counts as a lock on the module.
  Ref<IClassFactory> factory;
  ASSERT_EQ(module().get_class_object(CLSID_GamlReader, IID_IClassFactory, reinterpret_cast<void**>(factory.out())),
            S_OK);
  EXPECT_EQ(module().can_unload_now(), S_FALSE);
  factory.reset();
  EXPECT_EQ(module().can_unload_now(), S_OK);
}

TEST(Module, ServesOnlyTheReaderClass) {
  Ref<IClassFactory> factory;
  // An interface ID is passed where a class ID belongs, so no class matches and the out pointer
  // stays null.
  EXPECT_EQ(module().get_class_object(IID_IGamlReader, IID_IClassFactory, reinterpret_cast<void**>(factory.out())),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(factory);
}

}  // namespace
}  // namespace readertest
