/*
 * Swaps the merge fields of a Word document tree for runs whose text is a marker, and lists what
 * each marker stands for in the caller's vector. Simple fields are single elements with an
 * instruction attribute; complex fields are spread over the children of several runs between begin
 * and end characters. For both kinds the tree is first walked to collect the fields and changed
 * afterwards from the last to the first. Both end in insertValueRun, and a field that
 * ParseMergeField turns down stays as it was.
 */
#include "platform/word/FieldReplacer.h"

#include "platform/word/MergeSlots.h"

#include <cstdint>
#include <cstring>

namespace word::merge {

using namespace word::xml;

namespace {

class FieldReplacer
{
public:
    FieldReplacer(const Names& names, const QHash<QString, int>& columns, std::vector<MergeFieldRef>& fields)
        : m_n(names), m_columns(columns), m_fields(fields)
    {
    }

    // Replaces the merge fields under root by runs holding a field slot; the number replaced.
    int replaceFields(pugi::xml_node root)
    {
        return replaceSimpleFields(root) + replaceComplexFields(root);
    }

private:
    const Names& m_n;
    const QHash<QString, int>& m_columns;
    // Owned by the caller and only appended to, because the markers refer to entries by position.
    // With three entries already there, the next marker carries 3.
    std::vector<MergeFieldRef>& m_fields;

    bool is(const pugi::xml_node& node, const char* local) const { return node.name() == m_n.w(local); }

    // Adds the new run beside the given node and leaves removing the old field to the caller. The
    // formatting is copied, so its source may be deleted afterwards.
    void insertValueRun(pugi::xml_node after, const pugi::xml_node& rPr, const MergeFieldRef& ref, bool before = false)
    {
        pugi::xml_node parent = after.parent();
        pugi::xml_node run = before ? parent.insert_child_before(m_n.w("r").c_str(), after)
                                    : parent.insert_child_after(m_n.w("r").c_str(), after);
        if (rPr)
            run.append_copy(rPr);
        pugi::xml_node t = run.append_child(m_n.w("t").c_str());
        t.append_attribute("xml:space") = "preserve";
        // Must come before the marker is made, which takes its number from the new size.
        m_fields.push_back(ref);
        t.append_child(pugi::node_pcdata).set_value(Marker(kField, static_cast<long long>(m_fields.size() - 1)).c_str());
    }

    int replaceSimpleFields(pugi::xml_node root)
    {
        std::vector<pugi::xml_node> found;
        const std::string name = m_n.w("fldSimple");
        // Walks the tree depth first without recursion, and stops on climbing back to root so that
        // root's siblings are not visited. Nodes are just collected, as removing one here would
        // break the walk.
        for (pugi::xml_node n = root.first_child(); n;) {
            if (name == n.name())
                found.push_back(n);
            if (n.first_child()) {
                n = n.first_child();
            } else {
                while (n && n != root && !n.next_sibling())
                    n = n.parent();
                if (!n || n == root)
                    break;
                n = n.next_sibling();
            }
        }
        int count = 0;
        // The last first, so that a field nested in another goes before the outer one.
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            pugi::xml_node fld = *it;
            MergeFieldRef ref;
            if (!ParseMergeField(QString::fromUtf8(fld.attribute(m_n.w("instr").c_str()).value()), m_columns, ref))
                continue;
            pugi::xml_node rPr;
            for (pugi::xml_node r = fld.child(m_n.w("r").c_str()); r && !rPr; r = r.next_sibling(m_n.w("r").c_str()))
                rPr = r.child(m_n.w("rPr").c_str());
            // When an outer field is replaced after one nested in it, the inner marker goes with
            // it, but its entry stays in m_fields; an entry therefore need not have a marker in
            // the tree.
            insertValueRun(fld, rPr, ref, true);
            fld.parent().remove_child(fld);
            ++count;
        }
        return count;
    }

    struct Item
    {
        pugi::xml_node run;
        pugi::xml_node child;
    };
    struct Replacement
    {
        // Positions in the list of run children, begin and end both included. Without a separate
        // character, separate equals end and the result is empty.
        size_t begin;
        size_t separate;
        size_t end;
        MergeFieldRef ref;
    };

    int replaceComplexFields(pugi::xml_node root)
    {
        std::vector<Item> seq;
        // A field whose end has not been seen yet. They form a stack, so a separate or end
        // character belongs to the field begun last; one left open at the end of the walk is not
        // replaced.
        struct Open
        {
            size_t begin;
            size_t separate;
            QString instruction;
            bool inResult;
        };
        std::vector<Open> open;
        std::vector<Replacement> replacements;
        const std::string runName = m_n.w("r");
        const std::string typeAttr = m_n.w("fldCharType");

        for (pugi::xml_node n = root.first_child(); n;) {
            bool descend = true;
            if (runName == n.name()) {
                // Children of a run are listed here and not descended into, so runs nested deeper
                // inside a run are not searched.
                descend = false;
                for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                    if (is(c, "fldChar")) {
                        const char* type = c.attribute(typeAttr.c_str()).value();
                        if (std::strcmp(type, "begin") == 0) {
                            // The character itself is added to seq further down, so the present
                            // size is its own position.
                            open.push_back({seq.size(), 0, QString(), false});
                        } else if (std::strcmp(type, "separate") == 0 && !open.empty()) {
                            open.back().inResult = true;
                            open.back().separate = seq.size();
                        } else if (std::strcmp(type, "end") == 0 && !open.empty()) {
                            Open field = open.back();
                            open.pop_back();
                            MergeFieldRef ref;
                            // The field is already off the stack, so back is the one enclosing it.
                            // A field within another's instruction is left alone, since it is part
                            // of that instruction; one within a result can be replaced.
                            if ((open.empty() || open.back().inResult)
                                && ParseMergeField(field.instruction, m_columns, ref)) {
                                replacements.push_back(
                                    {field.begin, field.inResult ? field.separate : seq.size(), seq.size(), ref});
                            }
                        }
                    } else if (is(c, "instrText") && !open.empty() && !open.back().inResult) {
                        // An instruction may be split over several runs, so its pieces are joined.
                        open.back().instruction += QString::fromUtf8(c.text().get());
                    }
                    seq.push_back({n, c});
                }
            }
            if (descend && n.first_child()) {
                n = n.first_child();
            } else {
                while (n && n != root && !n.next_sibling())
                    n = n.parent();
                if (!n || n == root)
                    break;
                n = n.next_sibling();
            }
        }

        // Applied from the last; a replacement inside one that comes later is dropped with it.
        int count = 0;
        size_t floor = SIZE_MAX;
        for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
            // Replacements are listed in order of their ends. After an outer field at 0..9 the
            // floor is 0, so an inner one at 4..7 is skipped; after a field at 5..9, one at 0..4
            // is still applied.
            if (it->end >= floor)
                continue;
            floor = it->begin;
            pugi::xml_node rPr;
            for (size_t k = it->separate; k < it->end && !rPr; ++k) {
                if (is(seq[k].child, "t"))
                    rPr = seq[k].run.child(m_n.w("rPr").c_str());
            }
            if (!rPr)
                rPr = seq[it->begin].run.child(m_n.w("rPr").c_str());
            // Has to precede the removal below, which can delete both the formatting being copied
            // and the run that marks the place.
            insertValueRun(seq[it->begin].run, rPr, it->ref);
            std::vector<pugi::xml_node> touched;
            for (size_t k = it->begin; k <= it->end; ++k) {
                seq[k].run.remove_child(seq[k].child);
                // Children of one run are adjacent in seq, so comparing with the last entry is
                // enough to list each run once.
                if (touched.empty() || touched.back() != seq[k].run)
                    touched.push_back(seq[k].run);
            }
            for (pugi::xml_node run : touched) {
                bool empty = true;
                for (pugi::xml_node c = run.first_child(); c && empty; c = c.next_sibling())
                    empty = is(c, "rPr");
                // A run that also holds text outside the field keeps it and stays; one left with
                // nothing but formatting goes.
                if (empty)
                    run.parent().remove_child(run);
            }
            ++count;
        }
        return count;
    }
};

}  // namespace

int ReplaceMergeFields(pugi::xml_node root, const Names& names, const QHash<QString, int>& columns,
                       std::vector<MergeFieldRef>& fields)
{
    return FieldReplacer(names, columns, fields).replaceFields(root);
}

}  // namespace word::merge
