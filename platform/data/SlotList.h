/*
 * Stores a list of record slots in one of two forms, a bare count or a vector of slot numbers.
 * Reads go through size() and operator[], which pick the form, so iterators and callers need not
 * know it. An edit that breaks the sequence spells the list out first; from then on it stays
 * spelled out until clear() or Assign().
 */
#pragma once

#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

// Record slots in some order. While the order is 0, 1, 2... (records appended, none deleted,
// no index or filter) it is kept as a count alone; anything else spells the slots out.
class TSlotList
{
public:
    // Holds a position instead of an element pointer, so it works in both forms; the list must
    // outlive it.
    class const_iterator
    {
    public:
        const_iterator(const TSlotList& list, size_t pos) : m_list(&list), m_pos(pos) {}
        int operator*() const { return (*m_list)[m_pos]; }
        const_iterator& operator++()
        {
            ++m_pos;
            return *this;
        }
        // Compares positions alone, so both iterators must come from the same list.
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_pos == b.m_pos; }

    private:
        const TSlotList* m_list;
        size_t m_pos;
    };

    size_t size() const { return m_spelled ? m_slots.size() : m_count; }
    bool empty() const { return size() == 0; }
    int operator[](size_t pos) const { return m_spelled ? m_slots[pos] : int(pos); }
    // front() and back() need a non-empty list: size() - 1 would wrap at zero.
    int front() const { return (*this)[0]; }
    int back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, size()); }

    // True while slot k is at position k for every position.
    bool IsSequence() const { return !m_spelled; }

    void clear()
    {
        // Swapping with an empty vector gives the memory back; clearing it would keep the
        // capacity.
        std::vector<int>().swap(m_slots);
        m_count = 0;
        m_spelled = false;
    }
    void push_back(int slot) { Insert(size(), slot); }
    void Insert(size_t pos, int slot)
    {
        // With a count of 3, Insert(3, 3) just makes it 4, while Insert(3, 5) spells out 0, 1, 2,
        // 5.
        if (!m_spelled && pos == m_count && size_t(slot) == m_count) {
            ++m_count;
            return;
        }
        Spell();
        m_slots.insert(m_slots.begin() + std::ptrdiff_t(pos), slot);
    }
    void Erase(size_t pos)
    {
        // Dropping the last position leaves a sequence; dropping position 0 of three leaves 1, 2,
        // which must be spelled out.
        if (!m_spelled && pos + 1 == m_count) {
            --m_count;
            return;
        }
        Spell();
        m_slots.erase(m_slots.begin() + std::ptrdiff_t(pos));
    }
    // The position of slot, or -1.
    std::ptrdiff_t IndexOf(int slot) const
    {
        if (!m_spelled)
            return slot >= 0 && size_t(slot) < m_count ? slot : -1;
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i] == slot)
                return std::ptrdiff_t(i);
        return -1;
    }
    void Assign(std::vector<int>&& order)
    {
        bool sequence = true;
        for (size_t i = 0; i < order.size() && sequence; ++i)
            sequence = order[i] == int(i);
        // An empty order counts as a sequence too.
        if (sequence) {
            m_count = order.size();
            m_spelled = false;
            std::vector<int>().swap(m_slots);
        } else {
            m_slots = std::move(order);
            m_spelled = true;
        }
    }

private:
    void Spell()
    {
        if (m_spelled)
            return;
        // From here size() follows the vector and m_count is no longer read.
        m_slots.resize(m_count);
        std::iota(m_slots.begin(), m_slots.end(), 0);
        m_spelled = true;
    }

    std::vector<int> m_slots;  // when spelled out
    size_t m_count = 0;        // while a sequence
    bool m_spelled = false;
};
