/* Kinds of the operand fields of the code generator's templates.  A field is
   a placeholder in a template's bytes that the generator overwrites after
   copying the template.  Shared by the template source and the generator. */
#ifndef CG_FIELDS_H
#define CG_FIELDS_H

#define F_END 0    /* ends a template's field list */
#define F_IMM 1    /* a number: count, frame displacement, offset (1, 2 or 4 bytes) */
#define F_REF 2    /* an object reference (4 bytes), recorded in the reference map */
#define F_CODE 3   /* a code object of this run by its name (4 bytes), recorded in the map */
#define F_REL 4    /* a label: displacement from the field's end (1 or 4 bytes) */
#define F_OFFSET 5 /* a label: its offset from the start of the code object (2 or 4 bytes) */

/* Placeholders the template source writes into the fields. */
#define PH8 0x7F
#define PH16 0x7FFF
#define PH32 0x7FFF0000
#define PH_REL32 0xFFFFFFFF
#define PH_OFFSET32 0x7FFFFFFF

#endif
